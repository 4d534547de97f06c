#include "engine/core/Startup.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace engine;

namespace {

TEST(Startup, PhasesAddUpAndTheFirstFrameIsTakenOnce) {
    Startup::Reset();
    Startup::Add(StartupPhase::Shaders, 0.25);
    Startup::Add(StartupPhase::Shaders, 0.5);  // a second window's shaders
    Startup::Add(StartupPhase::Scene, 0.125);
    EXPECT_FALSE(Startup::Figures().shown);
    EXPECT_DOUBLE_EQ(Startup::Figures().seconds[static_cast<int>(StartupPhase::Shaders)], 0.75);
    EXPECT_DOUBLE_EQ(Startup::Figures().seconds[static_cast<int>(StartupPhase::Scene)], 0.125);

    Startup::FirstFrameShown();
    const StartupFigures first = Startup::Figures();
    EXPECT_TRUE(first.shown);
    EXPECT_GT(first.toFirstFrame, 0.0);
    EXPECT_GT(first.residentMB, 1.0) << "this process has some memory";
    EXPECT_GE(first.peakMB, first.residentMB);
    Startup::FirstFrameShown();  // a later frame, or the headless snapshot's window
    EXPECT_EQ(Startup::Figures().toFirstFrame, first.toFirstFrame);
    Startup::Reset();
    EXPECT_FALSE(Startup::Figures().shown);
}

TEST(Startup, EveryPhaseHasItsOwnName) {
    std::set<std::string> names;
    for (int i = 0; i < kStartupPhaseCount; ++i)
        names.insert(StartupPhaseName(static_cast<StartupPhase>(i)));
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kStartupPhaseCount));
    EXPECT_EQ(names.count("?"), 0u);
    EXPECT_STREQ(StartupPhaseName(StartupPhase::FirstFrame), "firstFrame");
}

}  // namespace
