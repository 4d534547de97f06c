/*
 * Pins down what a benchmark run assumes and how it reports its figures. The first test fills in
 * options and checks that values already set survive. The second feeds made-up frames through
 * FrameStats, turns them into JSON and passes that to the two formatters, one for a block of
 * figures and one for a single line. The frame times are chosen so that each expected number can
 * be worked out by hand.
 */
#include "engine/app/Benchmark.h"

#include <gtest/gtest.h>

#include "engine/app/FrameStats.h"

using namespace engine;

namespace {

TEST(Benchmark, FillsOnlyWhatTheCommandLineLeftOpen) {
    AppOptions plain;
    ApplyBenchmarkDefaults(plain);
    EXPECT_TRUE(plain.autopilot);
    EXPECT_EQ(plain.seed, kBenchmarkSeed);
    EXPECT_EQ(plain.seconds, kBenchmarkSeconds);
    // The run is limited by seconds, so no frame limit is added beside it.
    EXPECT_FALSE(plain.frames);
    EXPECT_EQ(plain.vsync, false) << "pacing off";
    EXPECT_EQ(plain.maxFps, 0u);
    EXPECT_EQ(plain.scene, kDefaultScene);

    AppOptions given;
    given.seed = 9;
    given.frames = 100;
    given.vsync = true;
    given.maxFps = 30;
    given.scene = "Demo";
    ApplyBenchmarkDefaults(given);
    EXPECT_EQ(given.seed, 9u);
    EXPECT_EQ(given.frames, 100u);
    EXPECT_FALSE(given.seconds) << "a frame limit is a length too";
    EXPECT_EQ(given.vsync, true);
    EXPECT_EQ(given.maxFps, 30u);
    EXPECT_EQ(given.scene, "Demo");

    // The game names the seed of its own fight; one given on the command line still wins.
    AppOptions named;
    ApplyBenchmarkDefaults(named, 70);
    EXPECT_EQ(named.seed, 70u);
    AppOptions namedButGiven;
    namedButGiven.seed = 3;
    ApplyBenchmarkDefaults(namedButGiven, 70);
    EXPECT_EQ(namedButGiven.seed, 3u);
}

TEST(Benchmark, PrintsTheFiguresAndOneLine) {
    FrameStats stats;
    // These empty frames are taken up by the warm-up; if counted, their zero times would pull
    // every percentile down.
    for (int i = 0; i < 30; ++i) stats.Add({});
    for (int i = 1; i <= 100; ++i) {
        FrameRecord r;
        r.totalMs = static_cast<float>(i) * 0.2f;  // 0.2 .. 20 ms
        // The four stages add up to the frame's total. The times average 10.1 ms, so the third
        // stage averages 5.05, and the mean rate is 1000 / 10.1, about 99 fps.
        r.stageMs = {0.01f, 0.02f, r.totalMs * 0.5f, r.totalMs * 0.5f - 0.03f};
        r.draws = {120, 20000, 40, 921600};
        stats.Add(r);
    }
    const auto figures = stats.ToJson();
    const std::string text = FormatFrameFigures(figures);
    // Frames 84 to 100 take 16.8 ms or more, which makes 17 over 16.7 ms. The 921600 pixels are
    // 720 x 1280, printed as 0.92 Mpx.
    for (const char* part : {"100 after 30 of warm-up", "p50 10.0", "p95 19.0", "max 20.0",
                             "17 frames over 16.7 ms, 0 over 33.3 ms", "input 0.0100",
                             "render 5.05", "120 draw calls", "20000 triangles",
                             "40 shadow casters", "0.92 Mpx"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in\n" << text;

    const std::string line = BenchmarkResultLine(
        figures, {"window", 720, 1280, "low scale 0.70", "llvmpipe (LLVM 15.0.6, 256 bits)"});
    EXPECT_EQ(line.find('\n'), std::string::npos);
    for (const char* part : {"benchmark: window 720x1280", "low scale 0.70", "llvmpipe",
                             "100 frames", "p95 19.0 ms", "99 fps mean", "17 over 16.7 ms"})
        EXPECT_NE(line.find(part), std::string::npos) << part << " in " << line;

    // Headless: no window, no GL; times below a millisecond keep their digits.
    FrameStats fast;
    FrameRecord r;
    r.totalMs = 0.0123f;
    // Only 20 of the 40 frames are counted, so a short run does not lose the full 30 to warm-up.
    for (int i = 0; i < 40; ++i) fast.Add(r);
    const std::string headless = BenchmarkResultLine(fast.ToJson(), {"headless", 0, 0, "", ""});
    EXPECT_NE(headless.find("benchmark: headless: 20 frames, p50 0.0123 ms"), std::string::npos)
        << headless;
    EXPECT_EQ(headless.find("played"), std::string::npos) << "nothing said, nothing printed";
    BenchmarkFacts played{"headless", 0, 0, "", ""};
    played.played = "a fight from 3.0 s";
    const std::string said = BenchmarkResultLine(fast.ToJson(), played);
    // The expected ending is 27 characters long; the two numbers must change together.
    EXPECT_EQ(said.substr(said.size() - 27), "; played a fight from 3.0 s") << said;
    // Figures that are null or an empty array give empty text, not an exception.
    EXPECT_EQ(FormatFrameFigures(nlohmann::ordered_json()), "");
    EXPECT_EQ(FormatFrameFigures(nlohmann::ordered_json::array()), "");
}

}  // namespace
