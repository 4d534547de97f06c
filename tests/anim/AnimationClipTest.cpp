#include "engine/anim/AnimationClip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace engine;

namespace {

AnimCurve Curve(AnimProperty property, std::vector<float> times, std::vector<float> values,
                std::vector<std::string> strings = {}) {
    AnimCurve c;
    c.property = property;
    c.times = std::move(times);
    c.values = std::move(values);
    c.strings = std::move(strings);
    return c;
}

// The key's floats as a value.
AnimValue Key(const AnimCurve& c, std::size_t k) {
    AnimValue v;
    const int n = FloatCount(KindOf(c.property));
    for (int i = 0; i < n; ++i) v.f[i] = c.values[k * static_cast<std::size_t>(n) + static_cast<std::size_t>(i)];
    return v;
}

bool SameFloats(const AnimValue& a, const AnimValue& b) { return std::memcmp(a.f, b.f, sizeof a.f) == 0; }

}  // namespace

// Between two keys a curve is exactly the Blend of those keys at the time's fraction (to the bit:
// a pose must not drift when the sampling is made cheaper); outside its keys it holds the end key.
TEST(AnimCurve, SamplesAreTheBlendOfTheKeysAroundTheTime) {
    const float s = std::sqrt(0.5f);
    const AnimCurve curves[] = {
        Curve(AnimProperty::TextAlpha, {0.0f, 0.8f, 1.6f}, {1.0f, 0.45f, 1.0f}),
        Curve(AnimProperty::Position, {0.1f, 0.35f, 0.6f}, {0, 1, 2, -3.5f, 0.25f, 7, 1e-3f, 0, -2}),
        // The second pair of keys is on opposite hemispheres: the short way flips one.
        Curve(AnimProperty::Rotation, {0.0f, 0.3f, 0.6f}, {0, 0, 0, 1, 0, s, 0, s, 0, -s, 0, -s}),
        Curve(AnimProperty::ImageColor, {0.0f, 1.0f}, {1, 0, 0, 1, 0, 0.5f, 1, 0}),
    };
    const float times[] = {-1.0f, 0.0f, 0.05f, 0.1f, 0.2f, 0.3f, 0.35f, 0.47f, 0.6f, 0.61f, 0.8f, 1.2f, 5.0f};
    for (const AnimCurve& c : curves) {
        const AnimValueKind kind = KindOf(c.property);
        for (const float t : times) {
            const std::string at = std::string(PropertyName(c.property)) + " at " + std::to_string(t);
            const AnimValue got = c.Sample(t);
            AnimValue want;
            const std::size_t last = c.times.size() - 1;
            if (t < c.times.front()) {
                want = Key(c, 0);
            } else if (t >= c.times[last]) {
                want = Key(c, last);
            } else {
                std::size_t k = 0;
                while (c.times[k + 1] <= t) ++k;
                const float u = (t - c.times[k]) / (c.times[k + 1] - c.times[k]);
                want = Blend(kind, Key(c, k), Key(c, k + 1), u);
            }
            EXPECT_TRUE(SameFloats(got, want)) << at << ": " << got.f[0] << " " << got.f[1] << " " << got.f[2]
                                               << " " << got.f[3];
            if (kind == AnimValueKind::Quat) {
                const float len = std::sqrt(got.f[0] * got.f[0] + got.f[1] * got.f[1] + got.f[2] * got.f[2] +
                                            got.f[3] * got.f[3]);
                EXPECT_NEAR(len, 1.0f, 1e-6f) << at;
            }
        }
    }
}

// Keys at one time are a jump; flags and texts step, holding the last key at or before the time.
TEST(AnimCurve, StepsAndJumps) {
    const AnimCurve jump = Curve(AnimProperty::TextFontSize, {0.0f, 0.5f, 0.5f, 1.0f}, {10, 20, 40, 50});
    struct Case {
        float t, want;
    };
    for (const Case c : {Case{0.25f, 15.0f}, Case{0.4999f, 19.998f}, Case{0.5f, 40.0f}, Case{0.75f, 45.0f}})
        EXPECT_NEAR(jump.Sample(c.t).f[0], c.want, 1e-3f) << c.t;
    const AnimCurve flag = Curve(AnimProperty::Active, {0.0f, 0.5f}, {0, 1});
    EXPECT_FALSE(flag.Sample(0.49f).flag);
    EXPECT_TRUE(flag.Sample(0.5f).flag);
    EXPECT_FALSE(flag.Sample(-1.0f).flag);
    const AnimCurve text = Curve(AnimProperty::TextText, {0.0f, 1.0f, 2.0f}, {0, 0, 0}, {"3", "2", "1"});
    EXPECT_EQ(*text.Sample(0.99f).text, "3");
    EXPECT_EQ(*text.Sample(1.0f).text, "2");
    EXPECT_EQ(*text.Sample(9.0f).text, "1");
}

// A remembered key index is only a guess: whatever it holds, and wherever the time goes (on,
// back, round a loop, onto a key, onto a jump of two keys at one time, outside the keys), the
// answer is a fresh search's, and so is the sample to the bit.
TEST(AnimCurve, AKeyHintNeverChangesTheAnswer) {
    const AnimCurve c = Curve(AnimProperty::Rotation, {0.0f, 0.2f, 0.2f, 0.35f, 0.6f},
                              {0, 0, 0, 1, 0, 0.6f, 0, 0.8f, 0.6f, 0, 0, 0.8f, 0, 0, 0.6f, 0.8f, 0, 0, 0, 1});
    const float path[] = {0.0f,  0.1f, 0.19f, 0.2f, 0.21f, 0.35f, 0.5f, 0.6f, 0.7f, 0.05f, 0.3f,
                          -0.1f, 0.2f, 0.6f,  0.0f, 0.59f, 0.2f,  0.2f, 1e9f, -1e9f, 0.34f};
    for (const std::uint32_t start : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 1000u}) {
        std::uint32_t hint = start;
        for (const float t : path) {
            const std::size_t want = static_cast<std::size_t>(
                std::upper_bound(c.times.begin(), c.times.end(), t) - c.times.begin());
            ASSERT_EQ(c.KeyAfter(t, hint), want) << "from hint " << start << " at " << t;
            EXPECT_EQ(hint, want);
            std::uint32_t stale = start;
            EXPECT_TRUE(SameFloats(c.Sample(t, stale), c.Sample(t))) << "from hint " << start << " at " << t;
        }
    }
    const AnimCurve empty = Curve(AnimProperty::Position, {}, {});
    std::uint32_t hint = 3;
    EXPECT_EQ(empty.KeyAfter(0.5f, hint), 0u);
    EXPECT_TRUE(SameFloats(empty.Sample(0.5f, hint), AnimValue{}));
}

TEST(AnimCurve, EveryPropertyHasItsKind) {
    struct Case {
        const char* name;
        AnimValueKind kind;
        int floats;
    };
    const Case cases[] = {
        {"position", AnimValueKind::Vec3, 3},     {"rotation", AnimValueKind::Quat, 4},
        {"scale", AnimValueKind::Vec3, 3},        {"active", AnimValueKind::Bool, 1},
        {"Text.text", AnimValueKind::String, 0},  {"Text.color", AnimValueKind::Color, 4},
        {"Text.alpha", AnimValueKind::Float, 1},  {"Text.fontSize", AnimValueKind::Float, 1},
        {"Image.color", AnimValueKind::Color, 4}, {"Image.alpha", AnimValueKind::Float, 1},
        {"Image.enabled", AnimValueKind::Bool, 1}, {"Text.enabled", AnimValueKind::Bool, 1},
    };
    for (const Case& c : cases) {
        AnimProperty p;
        ASSERT_TRUE(PropertyFromName(c.name, p)) << c.name;
        EXPECT_STREQ(PropertyName(p), c.name);
        EXPECT_EQ(KindOf(p), c.kind) << c.name;
        EXPECT_EQ(FloatCount(KindOf(p)), c.floats) << c.name;
    }
    AnimProperty p;
    EXPECT_FALSE(PropertyFromName("Text.colour", p));
}
