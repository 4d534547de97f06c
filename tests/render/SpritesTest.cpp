/*
 * Checks sprite loading at three levels: alpha samples of the built-in shapes, PNG files read from
 * an asset root, and the error a SpriteRenderer logs for an unknown name. The file tests share a
 * fixture that points the process-wide asset root at a temporary directory, so sprites must be
 * written after its constructor has run.
 */
#include "engine/render/Sprites.h"

#include <stb_image_write.h>

#include <filesystem>

#include "RenderTestSupport.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/data/Assets.h"
#include "engine/render/SpriteRenderer.h"

using namespace engine;

namespace {

// Truncates to a pixel and caps at the last one, so u = 1 stays inside the row; nothing guards
// against negative coordinates or an empty image.
int AlphaAt(const SpriteImage& img, float u, float v) {
    int x = std::min(img.width - 1, static_cast<int>(u * img.width));
    int y = std::min(img.height - 1, static_cast<int>(v * img.height));
    return img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4 + 3];
}

TEST(SpritesTest, BuiltInShapes) {
    struct Case {
        const char* name;
        float u, v;  // image coordinates, v down
        bool opaque;
    };
    const Case cases[] = {
        {"white", 0.01f, 0.01f, true},    {"circle", 0.5f, 0.5f, true},
        {"circle", 0.02f, 0.02f, false},  {"ring", 0.5f, 0.5f, false},
        {"ring", 0.5f, 0.03f, true},      {"ring", 0.02f, 0.02f, false},
        {"arrow", 0.5f, 0.1f, true},      {"arrow", 0.5f, 0.8f, true},
        {"arrow", 0.1f, 0.8f, false},     {"particle", 0.5f, 0.5f, true},
        {"particle", 0.02f, 0.5f, false},
    };
    for (const Case& c : cases) {
        SpriteImage img;
        ASSERT_TRUE(Sprites::Load(c.name, img)) << c.name;
        // AlphaAt indexes without a bounds check, so a short buffer has to stop the test here.
        ASSERT_EQ(img.rgba.size(), static_cast<std::size_t>(img.width) * img.height * 4);
        int a = AlphaAt(img, c.u, c.v);
        // Alpha from 20 to 200 fails either way, so sample points must keep clear of blended
        // edges.
        if (c.opaque)
            EXPECT_GT(a, 200) << c.name << " at " << c.u << "," << c.v;
        else
            EXPECT_LT(a, 20) << c.name << " at " << c.u << "," << c.v;
    }
}

class SpriteFilesTest : public rendertest::SceneFixture {
protected:
    SpriteFilesTest() {
        // The process id keeps test processes running at the same time out of each other's files.
        root = std::filesystem::temp_directory_path() /
               ("ballarena-sprites-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "sprites");
        Assets::SetRoot(root.string());
    }
    ~SpriteFilesTest() override {
        Assets::SetRoot("");
        std::filesystem::remove_all(root);
    }
    std::filesystem::path root;
};

TEST_F(SpriteFilesTest, PngFilesLoadAndBadNamesAreRefused) {
    const unsigned char px[2 * 2 * 4] = {255, 0, 0,   255, 0, 255, 0, 255,
                                         0,   0, 255, 255, 9, 9,   9, 128};
    ASSERT_TRUE(stbi_write_png((root / "sprites" / "tiny.png").c_str(), 2, 2, 4, px, 8));
    EXPECT_TRUE(Sprites::Exists("tiny"));
    SpriteImage img;
    ASSERT_TRUE(Sprites::Load("tiny", img));
    EXPECT_EQ(img.width, 2);
    // Byte 15 is the alpha of the fourth pixel, the only one that isn't fully opaque.
    EXPECT_EQ(img.rgba[4 * 3 + 3], 128);

    LogCapture log;
    EXPECT_FALSE(Sprites::Exists("missing"));
    EXPECT_FALSE(Sprites::Load("missing", img));
    // This path leads back to the tiny.png that just loaded, so the refusal is due to the name,
    // not a missing file.
    EXPECT_FALSE(Sprites::Load("../sprites/tiny", img));
    EXPECT_FALSE(Sprites::Exists("../sprites/tiny"));
    EXPECT_EQ(log.Errors().size(), 2u);
}

TEST_F(SpriteFilesTest, AMisspeltSpriteIsReportedWhenTheRendererIsCreated) {
    LogCapture log;
    auto* ok = scene->CreateObject("Ring")->AddComponent<SpriteRenderer>();
    (void)ok;
    EXPECT_TRUE(log.Errors().empty());
    // The name is set only after AddComponent returns, so the load stays open until then.
    scene->BeginLoad();
    auto* bad = scene->CreateObject("Bad")->AddComponent<SpriteRenderer>();
    bad->sprite = "rnig";
    scene->FinishLoad();
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("rnig"), std::string::npos);
}

}  // namespace
