// What a player sees of the level's rewards, drawn on SDL's offscreen driver: the bars over the
// fighters, coins rising, the end screen after a win and after a loss, and the fade halfway into
// the reload. Each picture is checked for what must be in it; set BALLARENA_PICTURES_DIR to keep
// the PNGs.

#include <gtest/gtest.h>
#include <stb_image.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "LevelRun.h"
#include "engine/app/RenderSnapshot.h"
#include "engine/data/SceneLoader.h"
#include "game/ui/EndScreenController.h"

namespace {

using namespace gametest;

struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    // Pixels within `tolerance` (0..255 per channel) of the colour.
    int Count(float r, float g, float b, int tolerance = 40) const {
        int n = 0;
        for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
            if (std::abs(rgb[i] - int(r * 255)) <= tolerance &&
                std::abs(rgb[i + 1] - int(g * 255)) <= tolerance &&
                std::abs(rgb[i + 2] - int(b * 255)) <= tolerance)
                ++n;
        return n;
    }
    double Mean() const {
        double sum = 0;
        for (unsigned char c : rgb) sum += c;
        return rgb.empty() ? 0 : sum / static_cast<double>(rgb.size());
    }
};

Picture Shoot(const std::string& name) {
    const char* keep = std::getenv("BALLARENA_PICTURES_DIR");
    const std::filesystem::path dir =
        keep ? std::filesystem::path(keep)
             : std::filesystem::temp_directory_path() / ("pictures-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / (name + ".png")).string();
    std::string why;
    Picture p;
    EXPECT_TRUE(RenderSnapshot(*SceneManager::Active(), path, 1280, 720, &why)) << why;
    int n = 0;
    unsigned char* data = stbi_load(path.c_str(), &p.w, &p.h, &n, 3);
    if (data) p.rgb.assign(data, data + static_cast<std::size_t>(p.w) * p.h * 3);
    stbi_image_free(data);
    if (!keep) std::filesystem::remove(path);
    return p;
}

TEST(LevelPictures, BarsCoinsTheEndScreensAndTheFade) {
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    LevelRun run(4);
    run.StartMatch();
    run.Seconds(0.5f);
    const Picture bars = Shoot("bars");
    ASSERT_EQ(bars.w, 1280);
    // Twelve red hearts, a few hundred pixels each at full size.
    EXPECT_GT(bars.Count(0.92f, 0.2f, 0.26f), 1500);

    LevelRun::Kill(run.Gc()->players[1].Get());
    run.Seconds(1.0f);  // the coins are rising
    EXPECT_GT(Shoot("coins").Count(1.0f, 0.8f, 0.18f, 60), 30);

    LevelRun::Kill(run.Gc()->players[1].Get());
    LevelRun::Kill(run.Gc()->players[2].Get());
    run.Seconds(2.0f);
    ASSERT_TRUE(run.Hud()->EndScreen->ActiveSelf());
    const Picture won = Shoot("end-won");
    EXPECT_GT(won.Count(1.0f, 0.86f, 0.3f), 2000) << "the header in gold";

    ASSERT_TRUE(LevelRun::Click("Canvas/EndScreen/NextButton"));
    run.Seconds(0.25f);
    const Picture half = Shoot("fade-half");
    EXPECT_LT(half.Mean(), won.Mean() * 0.75);
    EXPECT_GT(half.Mean(), won.Mean() * 0.25);
    run.Seconds(1.0f);

    run.StartMatch();
    LevelRun::Kill(LevelRun::Player());
    run.Seconds(0.5f);
    const Picture lost = Shoot("end-lost");
    EXPECT_GT(lost.Count(1.0f, 0.86f, 0.3f), 1000) << "\"You Lose\" in gold";
}

}  // namespace
