#include "engine/render/AutoRenderScale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using namespace engine;

namespace {

using Step = AutoRenderScale::Step;

// A frame's cost as a device would give it: a fixed part, and a part that grows with the pixels
// drawn and the preset's work.
struct Device {
    float fixedMs;
    float pixelMs;  // at full scale on the high preset
    float Cost(const RenderSettings& s) const {
        const float preset = s.quality == RenderQuality::High     ? 1.0f
                             : s.quality == RenderQuality::Medium ? 0.8f
                                                                  : 0.55f;
        return fixedMs + pixelMs * preset * s.scale * s.scale;
    }
};

// Runs `frames` frames on the device; returns the steps taken.
std::uint64_t Play(AutoRenderScale& a, const Device& d, int frames) {
    const std::uint64_t before = a.Changes();
    for (int i = 0; i < frames; ++i) a.AddFrame(d.Cost(a.Current()));
    return a.Changes() - before;
}

TEST(AutoRenderScale, TheLadderKeepsTheFloorUntilTheLowPreset) {
    const struct {
        RenderQuality top;
        std::vector<std::pair<RenderQuality, float>> steps;
    } cases[] = {
        {RenderQuality::High,
         {{RenderQuality::High, 1.0f},
          {RenderQuality::High, 0.85f},
          {RenderQuality::High, 0.7f},
          {RenderQuality::Medium, 0.7f},
          {RenderQuality::Low, 0.7f},
          {RenderQuality::Low, 0.6f},
          {RenderQuality::Low, 0.5f}}},
        {RenderQuality::Low,
         {{RenderQuality::Low, 1.0f},
          {RenderQuality::Low, 0.85f},
          {RenderQuality::Low, 0.7f},
          {RenderQuality::Low, 0.6f},
          {RenderQuality::Low, 0.5f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(RenderQualityName(c.top));
        AutoRenderScale a(c.top);
        ASSERT_EQ(a.Ladder().size(), c.steps.size());
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_EQ(a.Ladder()[i].quality, c.steps[i].first) << i;
            EXPECT_FLOAT_EQ(a.Ladder()[i].scale, c.steps[i].second) << i;
            if (a.Ladder()[i].scale < AutoRenderScale::kLegibleFloor) {
                EXPECT_EQ(a.Ladder()[i].quality, RenderQuality::Low) << "below the floor only on low";
            }
        }
        EXPECT_EQ(a.Current().quality, c.top);
        EXPECT_FLOAT_EQ(a.Current().scale, 1.0f);
    }
}

// The first step of the ladder at which the device holds the target.
int FirstStepThatHolds(const AutoRenderScale& a, const Device& d) {
    int first = 0;
    while (first + 1 < static_cast<int>(a.Ladder().size()) &&
           d.Cost({a.Ladder()[first].quality, a.Ladder()[first].scale}) > 1000.0f / 60.0f)
        ++first;
    return first;
}

TEST(AutoRenderScale, StepsDownUnderLoadAndRecoversWhenItPasses) {
    AutoRenderScale a(RenderQuality::High);
    // A weak device: 33 ms at full scale, under the target only from medium at 0.7.
    const Device weak{4.0f, 29.0f};
    Play(a, weak, 3000);
    // It stopped at the first step of the ladder that holds the target.
    const int first = FirstStepThatHolds(a, weak);
    ASSERT_GT(first, 1);
    EXPECT_EQ(a.StepIndex(), first);
    const std::uint64_t down = a.Changes();
    EXPECT_LT(down, static_cast<std::uint64_t>(first)) << "it jumps, the way down is urgent";

    // Once settled, it stays put.
    EXPECT_EQ(Play(a, weak, 20000), 0u);

    // The load goes (a calm stretch of the match): back up to the top, one step at a time.
    const Device calm{2.0f, 6.0f};
    Play(a, calm, 20000);
    EXPECT_EQ(a.StepIndex(), 0);
    EXPECT_EQ(a.Changes(), down + first) << "one step up for each step of the ladder: no detours";
}

TEST(AutoRenderScale, AClearOverrunFindsTheStepThatHoldsWithinAFewLooksAndNoLower) {
    // Devices from a little too slow to far too slow, with a small or a large part of the frame
    // that does not shrink with the picture: the jump lands on the first step that holds (the
    // cost model is optimistic, so it never goes past it), and the frames that miss the target
    // on the way down are a handful of quick looks, not a window per step.
    const struct {
        Device device;
        int maxMissed;
    } cases[] = {
        {{4.0f, 29.0f}, 30},   // the weak device above: 33 ms
        {{1.0f, 19.0f}, 15},   // 20 ms, nearly all of it pixels
        {{8.0f, 25.0f}, 40},   // 33 ms, a quarter fixed
        {{3.0f, 60.0f}, 40},   // 63 ms: only low at 0.6 holds
        {{6.0f, 200.0f}, 40},  // 206 ms: nothing holds, the bottom
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.device.fixedMs << " + " << c.device.pixelMs << " ms");
        AutoRenderScale a(RenderQuality::High);
        int missed = 0;
        int deepest = 0;
        for (int i = 0; i < 3000; ++i) {
            const float ms = c.device.Cost(a.Current());
            missed += ms > 1000.0f / 60.0f;
            a.AddFrame(ms);
            deepest = std::max(deepest, a.StepIndex());
        }
        const int first = FirstStepThatHolds(a, c.device);
        EXPECT_EQ(a.StepIndex(), first);
        EXPECT_EQ(deepest, first) << "never below the step that holds";
        EXPECT_LE(missed, first == static_cast<int>(a.Ladder().size()) - 1 ? 3000 : c.maxMissed);
        if (first == static_cast<int>(a.Ladder().size()) - 1) {
            EXPECT_LE(a.Changes(), 4u) << "straight down to the bottom";
        }
    }
}

TEST(AutoRenderScale, ClimbsOnlyToAStepWhoseFramesLeaveRoomUnderTheTarget) {
    // From the bottom of the ladder, after a heavy stretch of the match: the way back up stops
    // below a step whose frames would sit within a tenth of the target, where the next hitch
    // would put them over it, even though that step holds on a perfectly steady device.
    const int last = static_cast<int>(AutoRenderScale(RenderQuality::High).Ladder().size()) - 1;
    const struct {
        const char* what;
        Device device;
        int rests;  // the step it climbs to and stays at
    } cases[] = {
        // low 0.5: 11.0 ms; low 0.6 would be 15.5: held, but with no room
        {"0.6 too close to the target", {0.8f, 74.0f}, last},
        // low 0.5: 9.1 ms; low 0.6: 12.7, room to spare; low 0.7 would be 17.0, over
        {"0.6 with room, 0.7 over", {0.8f, 60.0f}, last - 1},
        // low 0.7: 11.0 ms; medium 0.7 would be 15.9 (the preset costs 1.45 times as much)
        {"medium too close to the target", {0.22f, 40.0f}, last - 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AutoRenderScale a(RenderQuality::High);
        Play(a, Device{6.0f, 200.0f}, 3000);
        ASSERT_EQ(a.StepIndex(), last);
        Play(a, c.device, 20000);
        EXPECT_EQ(a.StepIndex(), c.rests);
        const float ms = c.device.Cost(a.Current());
        EXPECT_LT(ms, 1000.0f / 60.0f * 0.9f) << "the step it rests at leaves room";
        const std::uint64_t settled = a.Changes();
        EXPECT_EQ(Play(a, c.device, 20000), 0u) << "and it stays there";
        EXPECT_EQ(a.Changes(), settled);
    }
}

TEST(AutoRenderScale, DoesNotOscillateBetweenAStepThatHoldsAndOneThatDoesNot) {
    // Full scale falls off a cliff (the target no longer fits the cache, say): it misses the
    // target, while the next step down has all the margin to try the way back. A careless
    // controller would go up and down every few windows forever.
    auto cost = [](const RenderSettings& s) { return s.scale > 0.9f ? 20.0f : 9.0f; };
    AutoRenderScale a(RenderQuality::High);
    int framesOnTop = 0;
    const int frames = 200000;  // about an hour at 60 fps
    for (int i = 0; i < frames; ++i) {
        framesOnTop += a.StepIndex() == 0;
        a.AddFrame(cost(a.Current()));
    }
    // Each failed try doubles the wait before the next, up to 256 windows (about two minutes).
    EXPECT_LE(a.Changes(), 70u);
    EXPECT_LT(framesOnTop, frames / 50) << "missed frames stay rare";
    EXPECT_EQ(a.StepIndex(), 1);
}

TEST(AutoRenderScale, JudgesWindowsNotSingleFrames) {
    AutoRenderScale::Config config;
    config.windowFrames = 30;
    AutoRenderScale a(RenderQuality::High, config);
    // One hitch per window (a save, a scene fade): the p95 of 30 frames ignores it.
    for (int i = 0; i < 30 * 50; ++i) a.AddFrame(i % 30 == 7 ? 100.0f : 10.0f);
    EXPECT_EQ(a.Changes(), 0u);
    // Two in a window are a trend.
    for (int i = 0; i < 30; ++i) a.AddFrame(i < 2 ? 100.0f : 10.0f);
    EXPECT_EQ(a.StepIndex(), 1);
    // The frames right after a change are not judged (they carry the change's own cost) ...
    const AutoRenderScale::Config defaults;
    for (int i = 0; i < defaults.settleFrames; ++i) a.AddFrame(1000.0f);
    EXPECT_EQ(a.StepIndex(), 1);
    // ... and a hitch in a quick look does not move its median ...
    for (int i = 0; i < defaults.quickFrames; ++i) a.AddFrame(i == 3 ? 100.0f : 10.0f);
    EXPECT_EQ(a.StepIndex(), 1);
    // ... but a look at frames that mostly miss is a step down at once, here all the way: at
    // 100 ms a frame no step holds the target.
    for (int i = 0; i < defaults.quickFrames; ++i) a.AddFrame(i == 3 ? 10.0f : 100.0f);
    EXPECT_EQ(a.StepIndex(), static_cast<int>(a.Ladder().size()) - 1);
    EXPECT_FLOAT_EQ(a.Current().scale, AutoRenderScale::kLowestScale);
    // At the bottom of the ladder it stays there.
    for (int i = 0; i < 30 * 40; ++i) a.AddFrame(100.0f);
    EXPECT_EQ(a.StepIndex(), static_cast<int>(a.Ladder().size()) - 1);
}

}  // namespace

namespace {

// A display whose swap blocks until the next refresh (vsync on a real driver): every frame takes
// a whole number of display periods, however little work it held, and the swap returns a little
// after the refresh.
struct BlockingDisplay {
    double periodMs = 1000.0 / 60.0;
    double clockMs = 0.0;
    // Runs one frame of `workMs` before the swap; returns the swap's duration.
    double Frame(double workMs) {
        const double swapCalled = clockMs + workMs;
        const double refresh = std::ceil(swapCalled / periodMs) * periodMs;
        const double swapReturned = refresh + 0.05;
        clockMs = swapReturned;
        return swapReturned - swapCalled;
    }
};

}  // namespace

TEST(AutoRenderScale, AVsyncWaitIsNotWorkSoTheScaleClimbsBack) {
    // A fight's heavy stretch (21 ms of work at full scale), then a calm one (5 ms): the scale
    // goes down, and with the wait left out, back up. The whole frame, wait included, lasts a
    // display period or more even when calm: judged by it the scale never comes back.
    auto work = [](const RenderSettings& s, bool heavy) {
        return (heavy ? 19.0 : 4.0) * s.scale * s.scale + 2.0;
    };
    for (const bool leaveOutTheWait : {true, false}) {
        SCOPED_TRACE(leaveOutTheWait ? "to the swap" : "whole frame, wait included");
        AutoRenderScale a(RenderQuality::High);
        BlockingDisplay display;
        int lowestStep = 0;
        for (int i = 0; i < 40000; ++i) {
            const bool heavy = i < 6000;
            const double before = work(a.Current(), heavy);
            const double swap = display.Frame(before);
            a.AddFrame(leaveOutTheWait
                           ? AutoRenderScale::FrameWorkMs(static_cast<float>(before),
                                                          static_cast<float>(swap), true)
                           : static_cast<float>(before + swap));
            lowestStep = std::max(lowestStep, a.StepIndex());
        }
        EXPECT_GT(lowestStep, 0) << "the heavy stretch steps down";
        if (leaveOutTheWait) {
            EXPECT_EQ(a.StepIndex(), 0) << "back at full scale once calm";
            EXPECT_LT(lowestStep, static_cast<int>(a.Ladder().size()) - 1)
                << "it stopped where the work fit, not at the bottom";
        } else {
            EXPECT_GT(a.StepIndex(), 0)
                << "the fault this measure avoids: with the wait it never finds room to climb";
        }
    }
}

TEST(AutoRenderScale, WithoutVsyncTheSwapIsWork) {
    // A software rasteriser copies the picture out in the swap; without vsync nothing waits there.
    EXPECT_FLOAT_EQ(AutoRenderScale::FrameWorkMs(10.0f, 3.0f, false), 13.0f);
    EXPECT_FLOAT_EQ(AutoRenderScale::FrameWorkMs(10.0f, 6.7f, true), 10.0f);
}
