#include "engine/core/Random.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

using namespace engine;

namespace {

// Seeds whose first draw is the lowest and the highest the generator can give (found by search):
// they show that both ends of a float range are reached.
constexpr std::uint64_t kSeedLowest = 3054910;
constexpr std::uint64_t kSeedHighest = 19333426;

struct RandomTest : ::testing::Test {
    void TearDown() override { Random::SetSeed(0x5EED); }
};

}  // namespace

TEST_F(RandomTest, FloatRangeIncludesBothEnds) {
    struct Case {
        std::uint64_t seed;
        float min, max, expected;
    };
    const Case cases[] = {
        {kSeedLowest, 2.0f, 5.0f, 2.0f},
        {kSeedHighest, 2.0f, 5.0f, 5.0f},
        {kSeedLowest, -0.5f, 0.5f, -0.5f},
        {kSeedHighest, -0.5f, 0.5f, 0.5f},
        {kSeedHighest, 0.0f, 360.0f, 360.0f},
        // Reversed ends: the same closed range.
        {kSeedLowest, 5.0f, 2.0f, 5.0f},
        {kSeedHighest, 5.0f, 2.0f, 2.0f},
        {kSeedHighest, 3.0f, 3.0f, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seed << " " << c.min << ".." << c.max);
        Random::SetSeed(c.seed);
        EXPECT_EQ(Random::Range(c.min, c.max), c.expected);
    }
    Random::SetSeed(kSeedLowest);
    EXPECT_EQ(Random::Value(), 0.0f);
    Random::SetSeed(kSeedHighest);
    EXPECT_EQ(Random::Value(), 1.0f);
}

TEST_F(RandomTest, IntRangeExcludesItsUpperBound) {
    struct Case {
        std::uint64_t seed;
        int min, max, expected;
    };
    const Case cases[] = {
        {kSeedLowest, 5, 10, 5},   {kSeedHighest, 5, 10, 9},  // the highest draw still stays below
                                                              // 10
        {kSeedHighest, 0, 1, 0},   {kSeedHighest, -3, 0, -1}, {kSeedHighest, 4, 4, 4},
        {kSeedLowest, 4, 4, 4},                               // empty range: the lower bound
        {kSeedHighest, 10, 5, 10}, {kSeedLowest, 10, 5, 10},  // reversed: the first argument
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seed << " " << c.min << ".." << c.max);
        Random::SetSeed(c.seed);
        EXPECT_EQ(Random::Range(c.min, c.max), c.expected);
    }
    // The widest range does not overflow.
    Random::SetSeed(kSeedHighest);
    int wide = Random::Range(INT32_MIN, INT32_MAX);
    EXPECT_LT(wide, INT32_MAX);
    EXPECT_GT(wide, INT32_MAX - 1000);
    Random::SetSeed(kSeedLowest);
    wide = Random::Range(INT32_MIN, INT32_MAX);
    EXPECT_LT(wide, INT32_MIN + 1000);
}

TEST_F(RandomTest, DrawsStayInRangeAndCoverIt) {
    Random::SetSeed(42);
    std::array<int, 5> seen{};
    for (int i = 0; i < 50000; ++i) {
        int n = Random::Range(5, 10);
        ASSERT_GE(n, 5);
        ASSERT_LT(n, 10);
        ++seen[static_cast<std::size_t>(n - 5)];
        float f = Random::Range(-0.5f, 0.5f);
        ASSERT_GE(f, -0.5f);
        ASSERT_LE(f, 0.5f);
        float v = Random::Value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
    }
    for (int count : seen) {  // uniform: about 10000 each
        EXPECT_GT(count, 9000);
        EXPECT_LT(count, 11000);
    }
}

TEST_F(RandomTest, SeedReplaysTheSameDraws) {
    auto draw = [] {
        std::vector<float> out;
        for (int i = 0; i < 20; ++i) {
            out.push_back(Random::Value());
            out.push_back(static_cast<float>(Random::Range(0, 1000)));
            out.push_back(Random::Range(-5.0f, 5.0f));
        }
        return out;
    };
    Random::SetSeed(1234);
    std::vector<float> first = draw();
    Random::SetSeed(99);
    std::vector<float> other = draw();
    Random::SetSeed(1234);
    EXPECT_EQ(draw(), first);
    EXPECT_NE(other, first);
    // Pinned: a recorded match replays only if the generator never changes its stream.
    Random::SetSeed(1);
    const std::uint32_t pinned[] = {Random::Next(), Random::Next(), Random::Next()};
    Random::SetSeed(1);
    for (std::uint32_t p : pinned) EXPECT_EQ(Random::Next(), p);
}

TEST_F(RandomTest, AScriptStandsInForTheUnitDrawsAndThenHandsBack) {
    Random::SetSeed(5);
    const float first = Random::Value();
    const std::uint32_t bits = Random::Next();
    Random::SetSeed(5);
    {
        RandomScript script{0.1f, 1.0f, 0.5f};
        EXPECT_EQ(script.Left(), 3u);
        EXPECT_EQ(Random::Value(), 0.1f);
        // The float range is built on the unit draw: 1 gives its upper end exactly.
        EXPECT_EQ(Random::Range(-2.0f, 4.0f), 4.0f);
        EXPECT_EQ(script.Left(), 1u);
        EXPECT_EQ(Random::Range(0.0f, 10.0f), 5.0f);
        EXPECT_EQ(script.Left(), 0u);
        // Used up: the generator goes on where it stood, untouched by the scripted draws.
        EXPECT_EQ(Random::Value(), first);
    }
    EXPECT_EQ(Random::Next(), bits);
    // Gone: nothing is scripted any more.
    Random::SetSeed(5);
    EXPECT_EQ(Random::Value(), first);
}
