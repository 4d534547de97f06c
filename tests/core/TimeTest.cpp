/*
 * Drives the static Time clock with hand-made frame lengths and checks what it reports: scaled and
 * real time, frame count, step length and refused input. The clock's state outlives a test, so the
 * fixture resets it before and after each one.
 */
#include "engine/core/Time.h"

#include <gtest/gtest.h>

#include "engine/core/Log.h"

using namespace engine;

namespace {
struct TimeTest : ::testing::Test {
    void SetUp() override { Time::Reset(); }
    void TearDown() override { Time::Reset(); }
};
}  // namespace

TEST_F(TimeTest, ResetGivesTheDefaults) {
    EXPECT_EQ(Time::DeltaTime(), 0.0f);
    EXPECT_EQ(Time::UnscaledDeltaTime(), 0.0f);
    EXPECT_FLOAT_EQ(Time::FixedDeltaTime(), 0.02f);
    EXPECT_EQ(Time::TimeScale(), 1.0f);
    EXPECT_EQ(Time::GameTime(), 0.0);
    EXPECT_EQ(Time::RealTime(), 0.0);
    EXPECT_EQ(Time::FrameCount(), 0u);
}

TEST_F(TimeTest, GameTimeIsScaledRealTimeIsNot) {
    struct Step {
        float scale;
        float real;
        float delta;
    };
    // The scale is set before each frame begins and applies to that frame. Game time ends at 0.1 +
    // 0.05 + 0 + 0.2 + 0 = 0.35, real time at 0.5.
    const Step steps[] = {{1.0f, 0.1f, 0.1f},
                          {0.5f, 0.1f, 0.05f},
                          {0.0f, 0.1f, 0.0f},
                          {2.0f, 0.1f, 0.2f},
                          {-1.0f, 0.1f, 0.0f}};  // a negative scale counts as 0
    double game = 0, real = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.scale);
        Time::SetTimeScale(s.scale);
        Time::BeginFrame(s.real);
        game += s.delta;
        real += s.real;
        EXPECT_FLOAT_EQ(Time::DeltaTime(), s.delta);
        EXPECT_FLOAT_EQ(Time::UnscaledDeltaTime(), s.real);
        EXPECT_NEAR(Time::GameTime(), game, 1e-6);
        EXPECT_NEAR(Time::RealTime(), real, 1e-6);
    }
    // The last step set -1, and it reads back as 0.
    EXPECT_EQ(Time::TimeScale(), 0.0f);
    EXPECT_EQ(Time::FrameCount(), 5u);
}

TEST_F(TimeTest, NegativeFrameTimeCountsAsZero) {
    Time::BeginFrame(-0.5f);
    EXPECT_EQ(Time::DeltaTime(), 0.0f);
    EXPECT_EQ(Time::RealTime(), 0.0);
    EXPECT_EQ(Time::FrameCount(), 1u);
}

TEST_F(TimeTest, StepLengthMustBePositive) {
    Time::SetFixedDeltaTime(0.01f);
    EXPECT_FLOAT_EQ(Time::FixedDeltaTime(), 0.01f);
    LogCapture capture;
    Time::SetFixedDeltaTime(0.0f);
    Time::SetFixedDeltaTime(-1.0f);
    EXPECT_FLOAT_EQ(Time::FixedDeltaTime(), 0.01f);
    EXPECT_EQ(capture.Errors().size(), 2u);
}

TEST_F(TimeTest, FrameSumsKeepFloatFrameTimesExactly) {
    // Game time is a double sum of the float frame times, so long runs do not drift.
    for (int i = 0; i < 216000; ++i)
        Time::BeginFrame(1.0f / 60.0f);  // an hour at 60 frames a second
    // The expected step is the float 1/60 widened to double. The double 1.0 / 60.0 would be off by
    // about 0.0002 over the 216000 frames, far past the tolerance.
    EXPECT_NEAR(Time::GameTime(), 216000.0 * static_cast<double>(1.0f / 60.0f), 1e-6);
}
