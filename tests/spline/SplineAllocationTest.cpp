// Position queries run every frame for every aiming fighter: they must not touch the heap, and
// neither may a steady-state rebuild.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "SplineTestRig.h"

namespace {
std::atomic<long> gAllocations{0};
}

void* operator new(std::size_t size) {
    ++gAllocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace spline_test;

TEST(SplineAllocation, QueriesAndSteadyRebuildsAllocateNothing) {
    const long atStart = gAllocations.load();
    SplineRig rig;
    rig.Straight(AxisX(), {0, 3, 6});
    rig.Frame();
    ASSERT_GT(gAllocations.load(), atStart);  // the counter sees the scene being built
    game::Kq_Spline& s = *rig.spline;
    const Vector3 probe{4, 2, 0};
    volatile float sink = 0;

    const long before = gAllocations.load();
    // What an aiming fighter does each frame: 15 points along the path.
    const float length = s.Length();
    for (int i = 0; i < 15; ++i)
        sink = sink + s.GetPositionAtLengthPoint(length * static_cast<float>(i) / 14.0f).x;
    sink = sink + s.GetNextNodePositionAtLengthPoint(2.0f).x +
           s.GetPreviousNodePositionAtLengthPoint(2.0f).x;
    sink = sink + s.GetNearestSplineCoef(probe) + s.GetNearestSplinePosition(probe).x;
    sink = sink + s.GetTangentAtCoef(0.5f).x;
    // The per-frame build: alignment, new segments, lengths.
    s.OnFrame();
    s.OnFrame();
    EXPECT_EQ(gAllocations.load() - before, 0);
    EXPECT_TRUE(s.IsValid());
}
