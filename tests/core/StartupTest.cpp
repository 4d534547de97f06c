#include "engine/core/Startup.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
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

// Each phase is charged with what the resident memory grew by while it ran, and the parts (with
// what there was before) make up the memory at the first frame.
TEST(Startup, EachPhaseIsChargedWithTheMemoryItGrewAndThePartsMakeTheWhole) {
    if (ReadMemoryFigures().residentMB <= 0) GTEST_SKIP() << "no /proc/self/status here";
    Startup::Reset();
    Startup::Add(StartupPhase::Store, 0.0);
    // Straight from the system, so that no allocator keeps it past the unmapping.
    constexpr std::size_t kBytes = 24u << 20;
    void* block = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    std::memset(block, 1, kBytes);  // every page written: resident
    Startup::Add(StartupPhase::Scene, 0.0);
    Startup::Add(StartupPhase::Video, 0.0);
    const StartupFigures& f = Startup::Figures();
    const auto at = [&](StartupPhase p) { return f.growthMB[static_cast<std::size_t>(p)]; };
    EXPECT_GT(at(StartupPhase::Scene), 23.0);
    EXPECT_LT(at(StartupPhase::Video), 1.0) << "the scene's memory was charged twice";
    EXPECT_LT(at(StartupPhase::Store), 1.0);
    munmap(block, kBytes);
    Startup::FirstFrameShown();
    EXPECT_LT(at(StartupPhase::FirstFrame), -20.0) << "the memory handed back is the frame's";
    double sum = f.beforeStartMB;
    for (double mb : f.growthMB) sum += mb;
    EXPECT_NEAR(sum, f.residentMB, 1e-6);
    // Once the first frame is shown, later phases (a second window) no longer move the parts.
    Startup::Add(StartupPhase::Window, 0.1);
    EXPECT_EQ(at(StartupPhase::Window), 0.0);
    EXPECT_DOUBLE_EQ(f.seconds[static_cast<std::size_t>(StartupPhase::Window)], 0.1);
    Startup::Reset();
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
