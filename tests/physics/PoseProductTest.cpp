// The shortcut for poses times an offset that does not turn: every bit of Bullet's own product,
// signed zeros and values that are not finite included, since the poses feed the simulation.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "engine/physics/PhysicsInternal.h"

#include "BitRecord.h"

namespace {

using engine::detail::IdentityBasis;
using engine::detail::ShiftedPose;

using physics_test::Bits;

// Empty when equal to the bit; otherwise the first element that differs.
std::string Difference(const btTransform& got, const btTransform& want) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            if (Bits(got.getBasis()[i][j]) != Bits(want.getBasis()[i][j]))
                return "basis[" + std::to_string(i) + "][" + std::to_string(j) + "] " +
                       std::to_string(got.getBasis()[i][j]) + " vs " +
                       std::to_string(want.getBasis()[i][j]);
        if (Bits(got.getOrigin()[i]) != Bits(want.getOrigin()[i]))
            return "origin[" + std::to_string(i) + "]";
    }
    return {};
}

btTransform Shift(const btVector3& by) { return btTransform(btMatrix3x3::getIdentity(), by); }

TEST(PoseProduct, ShiftMatchesBulletsProductToTheBit) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        btMatrix3x3 basis;
        btVector3 origin;
        btVector3 by;
    };
    const Case cases[] = {
        {"identity", btMatrix3x3::getIdentity(), {1, 2, 3}, {0, 0.9f, 0}},
        {"a turn about y (exact zeros)", btMatrix3x3(btQuaternion(btVector3(0, 1, 0), 0.7f)),
         {-4.5f, 0, 12}, {0, 0.9f, 0}},
        {"a turn about y the other way (negative zeros)",
         btMatrix3x3(btQuaternion(btVector3(0, 1, 0), -2.1f)), {3, 0, -1}, {0, 0.9f, 0}},
        {"negative zeros among the elements",
         btMatrix3x3(-0.0f, 1, -0.0f, -1, -0.0f, 0.0f, -0.0f, -0.0f, 1), {0, 0, 0}, {0.5f, 0, -2}},
        {"a row of negative zeros", btMatrix3x3(-0.0f, -0.0f, -0.0f, 0, 1, 0, 0, 0, 1), {1, 1, 1},
         {1, 1, 1}},
        {"a negative zero in a negative row", btMatrix3x3(-0.0f, -1, -2, 0, 1, 0, 0, 0, 1),
         {1, 1, 1}, {1, 1, 1}},
        {"a zero shift of a zero origin", btMatrix3x3(0, -1, 0, 1, 0, 0, 0, 0, 1), {-0.0f, 0, -0.0f},
         {0, -0.0f, 0}},
        {"an infinite element", btMatrix3x3(1, inf, 0, 0, 1, 0, 0, 0, 1), {0, 0, 0}, {0, 1, 0}},
        {"a NaN element", btMatrix3x3(1, 0, 0, 0, nan, 0, 0, 0, 1), {0, 0, 0}, {0, 1, 0}},
        {"the largest finite elements",
         btMatrix3x3(3e38f, -3e38f, 0, 0, 1, 0, 0, 0, 1), {0, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        const btTransform pose(c.basis, c.origin);
        EXPECT_EQ(Difference(ShiftedPose(pose, c.by), pose * Shift(c.by)), "") << c.name;
    }
    // And the poses a match has: any turn, any place, the offsets a fighter's capsule has.
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int i = 0; i < 2000; ++i) {
        btQuaternion q(u(rng), u(rng), u(rng), u(rng));
        if (i % 4 == 0) q = btQuaternion(0, u(rng), 0, u(rng));  // turned about y only
        if (q.length2() < 1e-6f) continue;
        q.normalize();
        const btTransform pose(q, btVector3(u(rng), u(rng), u(rng)) * 20.0f);
        const btVector3 by(u(rng) * static_cast<float>(i % 2), u(rng),
                           i % 3 == 0 ? u(rng) : 0.0f);
        ASSERT_EQ(Difference(ShiftedPose(pose, by), pose * Shift(by)), "") << "pose " << i;
    }
}

TEST(PoseProduct, OnlyTheExactIdentityCountsAsNoTurn) {
    EXPECT_TRUE(IdentityBasis(btMatrix3x3::getIdentity()));
    EXPECT_TRUE(IdentityBasis(btMatrix3x3(btQuaternion::getIdentity())));
    // Equal under == but not a shift: a -0 would change the signs of zeros in the product.
    EXPECT_FALSE(IdentityBasis(btMatrix3x3(1, -0.0f, 0, 0, 1, 0, 0, 0, 1)));
    EXPECT_FALSE(IdentityBasis(btMatrix3x3(btQuaternion(btVector3(0, 1, 0), 1e-3f))));
    EXPECT_FALSE(IdentityBasis(btMatrix3x3(1, 0, 0, 0, 1, 0, 0, 0, 1.0000001f)));
}

}  // namespace
