/*
 * Checks the frame time figures from both ends: Summarize on plain lists of milliseconds, and
 * FrameStats fed one FrameRecord at a time. Series and Frame build inputs whose mean, percentiles
 * and stage shares can be worked out by hand. The FrameStats tests then follow the same records
 * into the run's totals without the warm-up, the JSON report, and the live figures that cover just
 * the latest frames.
 */
#include "engine/app/FrameStats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

using namespace engine;

namespace {

// Both ends are included, hence the + 1: Series(1, 20) holds 20 values. 'to' must not lie below
// 'from', or the size would turn into a huge unsigned number.
std::vector<float> Series(int from, int to) {
    std::vector<float> v(static_cast<std::size_t>(to - from + 1));
    std::iota(v.begin(), v.end(), static_cast<float>(from));
    return v;
}

TEST(FrameStats, KnownSeriesGiveKnownFigures) {
    const struct {
        const char* name;
        std::vector<float> ms;
        double mean, p50, p95, p99, max;
        std::uint64_t over16, over33;
    } cases[] = {
        // 1..100: the k-th percentile is k itself; 17..100 are over 16.7, 34..100 over 33.3.
        {"1 to 100", Series(1, 100), 50.5, 50, 95, 99, 100, 84, 67},
        // Nearest rank of 20 values: p95 is the 19th, p99 the 20th, p50 the 10th.
        {"1 to 20", Series(1, 20), 10.5, 10, 19, 20, 20, 4, 0},
        {"one frame", {40}, 40, 40, 40, 40, 40, 1, 1},
        // Exactly on a budget is within it.
        {"on the budgets", {1000.0f / 60.0f, 1000.0f / 30.0f}, 25, 1000.0 / 60.0, 1000.0 / 30.0,
         1000.0 / 30.0, 1000.0 / 30.0, 1, 0},
        {"one spike in a hundred", [] {
             // The sum is 99 * 5 + 80 = 575, so the mean is 5.75. The spike is the 100th value in
             // order and p99 is the 99th, so it shows in max but leaves p99 at 5.
             std::vector<float> v(100, 5.0f);
             v[37] = 80.0f;
             return v;
         }(),
         5.75, 5, 5, 5, 80, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is const, so the shuffle needs a copy. Its generator has a fixed seed, which
        // brings a failure back in the same order on the next run.
        std::vector<float> ms = c.ms;
        // Order must not matter.
        std::shuffle(ms.begin(), ms.end(), std::mt19937(3));
        const TimeFigures f = Summarize(ms);
        EXPECT_EQ(f.count, c.ms.size());
        // The inputs are floats and the expected figures doubles; 1000.0f / 60.0f is not quite
        // 1000.0 / 60.0, so the comparison needs some room.
        EXPECT_NEAR(f.mean, c.mean, 1e-4);
        EXPECT_NEAR(f.p50, c.p50, 1e-4);
        EXPECT_NEAR(f.p95, c.p95, 1e-4);
        EXPECT_NEAR(f.p99, c.p99, 1e-4);
        EXPECT_NEAR(f.max, c.max, 1e-4);
        EXPECT_EQ(f.over16, c.over16);
        EXPECT_EQ(f.over33, c.over33);
    }
    // With no values there is no rank to pick, and the figures must come back as zero.
    std::vector<float> none;
    const TimeFigures empty = Summarize(none);
    EXPECT_EQ(empty.count, 0u);
    EXPECT_EQ(empty.p99, 0.0);
    EXPECT_EQ(empty.max, 0.0);
}

// The stages get 10, 20, 30 and 40 percent of the total, in the order input, update, render,
// present. Different shares make a mix-up of two stages show.
FrameRecord Frame(float total, FrameDrawCounts draws = {}) {
    FrameRecord r;
    r.totalMs = total;
    r.stageMs = {total * 0.1f, total * 0.2f, total * 0.3f, total * 0.4f};
    r.draws = draws;
    return r;
}

// The expected warm-up is half the frames, rounded down, and at most 30: 59 frames give 29, while
// 60 and 500 both give 30. With 10 frames, the first 5 take 500 ms and the other 5 take 10 ms, so
// a maximum above 10 means a warm-up frame got in.
TEST(FrameStats, TheWarmUpIsLeftOut) {
    const struct {
        int frames;
        std::uint64_t warmup;
    } cases[] = {{0, 0}, {1, 0}, {10, 5}, {59, 29}, {60, 30}, {500, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        FrameStats stats;
        // The warm-up frames are slow, as shader compiles make them: none may reach the figures.
        for (int i = 0; i < c.frames; ++i)
            stats.Add(Frame(static_cast<std::uint64_t>(i) < c.warmup ? 500.0f : 10.0f));
        EXPECT_EQ(stats.FramesSeen(), static_cast<std::uint64_t>(c.frames));
        EXPECT_EQ(stats.WarmupFrames(), c.warmup);
        const TimeFigures t = stats.Total();
        EXPECT_EQ(t.count, c.frames - c.warmup);
        if (t.count) {
            EXPECT_FLOAT_EQ(t.max, 10.0f);
        }
    }
}

TEST(FrameStats, StagesAndDrawCountsInTheReport) {
    FrameStats stats;
    // Of the 130 frames seen, 30 are warm-up, so the figures cover exactly the 1 to 100 that
    // follow.
    for (int i = 0; i < 30; ++i) stats.Add(Frame(999.0f));  // warm-up
    for (int i = 1; i <= 100; ++i)
        stats.Add(Frame(static_cast<float>(i),
                        {static_cast<std::uint32_t>(i), 1000, 7, 921600, i % 2 ? 1u : 2u, 1}));
    // Render is 0.3 of each total, so its p95 is 28.5 and its mean 15.15.
    const TimeFigures render = stats.Stage(FrameStage::Render);
    EXPECT_NEAR(render.p95, 95 * 0.3, 1e-4);
    EXPECT_NEAR(render.mean, 50.5 * 0.3, 1e-4);

    const nlohmann::ordered_json j = stats.ToJson();
    EXPECT_EQ(j["warmupFrames"], 30);
    EXPECT_EQ(j["frames"], 100);
    EXPECT_EQ(j["p95Ms"], 95.0);
    EXPECT_EQ(j["over16ms"], 84);
    EXPECT_EQ(j["over33ms"], 67);
    ASSERT_TRUE(j["stages"].is_object());
    std::vector<std::string> names;
    // An ordered_json keeps keys in the order they were added, so this checks the order of the
    // stages as well as their names.
    for (auto& [k, v] : j["stages"].items()) names.push_back(k);
    EXPECT_EQ(names, (std::vector<std::string>{"input", "update", "render", "present"}));
    EXPECT_NEAR(j["stages"]["present"]["maxMs"].get<double>(), 40.0, 1e-3);
    EXPECT_EQ(j["perFrame"]["drawCalls"]["mean"], 50.5);
    EXPECT_EQ(j["perFrame"]["drawCalls"]["max"], 100);
    EXPECT_EQ(j["perFrame"]["shadowCasters"]["max"], 7);
    EXPECT_EQ(j["perFrame"]["pixels"]["mean"], 921600.0);
    // Odd frames have 1 and even frames 2, fifty of each, which makes 1.5.
    EXPECT_EQ(j["perFrame"]["uiDraws"]["mean"], 1.5);
    EXPECT_EQ(j["perFrame"]["uiDraws"]["max"], 2);
    EXPECT_EQ(j["perFrame"]["uiTextures"]["max"], 1);
}

TEST(FrameStats, TheLiveFiguresFollowTheLastFrames) {
    FrameStats stats;
    for (int i = 0; i < 1000; ++i) stats.Add(Frame(40.0f));
    // Exactly enough fast frames to push each slow one out of the live window. One fewer would
    // leave a 40 ms frame in it, and the maximum below would be 40.
    for (std::size_t i = 0; i < FrameStats::kLiveFrames; ++i)
        stats.Add(Frame(10.0f, {12, 3400, 5, 1000000}));
    EXPECT_FLOAT_EQ(stats.LiveTotal().max, 10.0f);
    EXPECT_EQ(stats.LiveTotal().count, FrameStats::kLiveFrames);
    EXPECT_GT(stats.Total().mean, 10.0) << "the run's figures still hold the slow frames";
    std::string text;
    stats.FormatLive(text);
    // 1000 ms / 10 ms gives 100 fps, and 1000000 pixels are shown as 1.00 Mpx.
    EXPECT_NE(text.find("100 fps"), std::string::npos) << text;
    EXPECT_NE(text.find("12 draws"), std::string::npos) << text;
    EXPECT_NE(text.find("1.00 Mpx"), std::string::npos) << text;

    stats.Clear();
    EXPECT_EQ(stats.FramesSeen(), 0u);
    EXPECT_EQ(stats.LiveTotal().count, 0u);
    stats.FormatLive(text);  // nothing recorded: no division by zero, no garbage
    EXPECT_NE(text.find("0 fps"), std::string::npos) << text;
}

}  // namespace
