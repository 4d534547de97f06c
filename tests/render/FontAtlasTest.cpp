// The interface's fonts in a real GL context (SDL's offscreen driver): baked on a thread ahead of
// the window or in place when it opens, they are the same atlas, and every size has the glyphs
// the game writes. With the GL driver loaded ahead, the context uses that very file. Skipped
// without a GL 3.3 context, failed instead when the CI variable is set.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "engine/app/GlDriverPreload.h"
#include "engine/app/WindowSurface.h"
#include "engine/render/ImGuiLayer.h"
#include "tests/TestEnvironment.h"
#include "TestWindow.h"

using namespace engine;

namespace {

std::unique_ptr<WindowSurface> OpenSurface() {
    auto surface = std::make_unique<WindowSurface>();
    std::string error;
    if (!surface->Open(rendertest::HiddenWindow(320, 240), &error)) {
        std::fprintf(stderr, "no GL context: %s\n", error.c_str());
        return nullptr;
    }
    return surface;
}

struct Atlas {
    bool prepared = false;
    int width = 0, height = 0;
    std::uint64_t checksum = 0;
};

Atlas AtlasOf(const WindowSurface& s) {
    const ImGuiLayer::FontFacts& f = s.Interface().Fonts();
    return {f.prepared, f.atlasWidth, f.atlasHeight, s.Interface().AtlasChecksum()};
}

}  // namespace

// The first test to open a window: the driver was loaded ahead, and what the context maps from the
// drivers' directory is that one file (the preload added no library of its own).
TEST(FontAtlas, TheDriverLoadedAheadIsTheOneTheContextUses) {
    GlDriverPreload::Start(false);
    auto surface = OpenSurface();
    if (!surface) SKIP_UNLESS_CI("no OpenGL 3.3 context here");
    const GlDriverPreloadFacts& facts = GlDriverPreload::Finish();
    ASSERT_TRUE(facts.started);
    std::string driver;
    for (const std::string& f : facts.loaded)
        if (f.find("_dri.so") != std::string::npos) driver = f;
    if (driver.empty()) GTEST_SKIP() << "no Mesa DRI driver on this machine to load ahead";
    struct stat loaded {};
    ASSERT_EQ(stat(driver.c_str(), &loaded), 0);
    std::set<ino_t> mapped;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const std::size_t slash = line.find('/');
        if (slash == std::string::npos || line.find("_dri.so") == std::string::npos) continue;
        struct stat st {};
        if (stat(line.substr(slash).c_str(), &st) == 0) mapped.insert(st.st_ino);
    }
    EXPECT_EQ(mapped, std::set<ino_t>{loaded.st_ino}) << driver;
    EXPECT_GT(facts.seconds, 0.0);
}

// Baked ahead on its own thread or in place, the atlas the GPU gets is the same to the texel.
TEST(FontAtlas, FontsBakedAheadAreTheFontsBakedInPlace) {
    Atlas inPlace, ahead;
    {
        auto s = OpenSurface();
        if (!s) SKIP_UNLESS_CI("no OpenGL 3.3 context here");
        inPlace = AtlasOf(*s);
    }
    ImGuiLayer::PrepareFonts();
    ImGuiLayer::PrepareFonts();  // one bake, whoever asks twice
    {
        auto s = OpenSurface();
        ASSERT_TRUE(s);
        ahead = AtlasOf(*s);
    }
    EXPECT_FALSE(inPlace.prepared);
    EXPECT_TRUE(ahead.prepared);
    EXPECT_GT(inPlace.width, 0);
    EXPECT_EQ(ahead.width, inPlace.width);
    EXPECT_EQ(ahead.height, inPlace.height);
    EXPECT_EQ(ahead.checksum, inPlace.checksum);
    // The prepared bake was taken: the next window bakes its own.
    auto s = OpenSurface();
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->Interface().Fonts().prepared);
}

// What the game writes (English, "нет хп", "You Lose", ∞ for an endless count) has glyphs at
// every size; a script the game never writes has none, so the check can fail.
TEST(FontAtlas, EverySizeHasTheGlyphsTheGameWrites) {
    ImGuiLayer::PrepareFonts();
    auto s = OpenSurface();
    if (!s) SKIP_UNLESS_CI("no OpenGL 3.3 context here");
    const std::u32string written = U"You Lose нет хп ЁЖЩЪЫЭЮЯ ёжщъыэюя ∞ 0123456789 ©é";
    for (float size : ImGuiLayer::kFontSizes) {
        SCOPED_TRACE(size);
        for (char32_t c : written) EXPECT_TRUE(ImGuiLayer::HasGlyph(size, c)) << int(c);
        EXPECT_FALSE(ImGuiLayer::HasGlyph(size, U'中'));
    }
}
