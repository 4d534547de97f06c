#include "game/spline/Kq_CurveBezier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/Gizmos.h"

using engine::Vector3;
using game::Kq_Curve;
using game::Kq_CurveBezier;

namespace {

// Point 1 and handle 1 at the origin, handle 2 and point 2 at x = 3: the curve is 9t^2 - 6t^3.
Kq_CurveBezier EaseSegment() { return Kq_CurveBezier({0, 0, 0}, {0, 0, 0}, {3, 0, 0}, {3, 0, 0}); }

// The base curve has no shape of its own; a minimal kind to look at it.
struct ShapelessCurve : Kq_Curve {
    using Kq_Curve::Kq_Curve;
    void Draw() const override {}
};

}  // namespace

TEST(Kq_CurveBezier, LengthPointsMapToCoefficientsInProportionNotByArc) {
    Kq_CurveBezier c = EaseSegment();
    EXPECT_EQ(c.Length(), 3.0f);
    // 0.75 of 3 is coefficient 0.25, where the eased curve is only at 15/32.
    EXPECT_EQ(c.GetWorldPostionAtLength(0.75f), Vector3(15.0f / 32.0f, 0, 0));
    EXPECT_EQ(c.GetWorldPostionAtLength(0.75f), c.GetWorldPostionAtCoef(0.25f));
}

TEST(Kq_CurveBezier, CoefficientsOutsideTheSegmentExtrapolate) {
    Kq_CurveBezier c = EaseSegment();
    const Vector3 p = c.GetWorldPostionAtCoef(1.2f);
    // The cubic at 1.2 is 324/125. 1.2 has no exact float; the weights and sums in their fixed
    // order give these bits.
    EXPECT_EQ(p.x, 2.59199977f);
    EXPECT_NEAR(p.x, 324.0f / 125.0f, 1e-6f);
    EXPECT_EQ(p.y, 0.0f);
    EXPECT_EQ(p.z, 0.0f);
    EXPECT_NE(p, c.Point2());
}

TEST(Kq_CurveBezier, EndsAreTheEndPointsExactly) {
    const Vector3 p1{1.1f, -2.3f, 0.7f}, h1{4.9f, 3.3f, -8.1f}, p2{-6.6f, 0.01f, 12.5f},
        h2{0.3f, -0.3f, 7.7f};
    Kq_CurveBezier c(p1, h1, p2, h2);
    EXPECT_EQ(c.GetWorldPostionAtCoef(0.0f), p1);
    EXPECT_EQ(c.GetWorldPostionAtCoef(1.0f), p2);
    EXPECT_EQ(c.Point1(), p1);
    EXPECT_EQ(c.Handle1(), h1);
    EXPECT_EQ(c.Point2(), p2);
    EXPECT_EQ(c.Handle2(), h2);
}

TEST(Kq_CurveBezier, BentSegmentMeasuresItsThirtyChordPolyline) {
    // A half-loop whose true arc length is 4; the polyline cuts the corners.
    Kq_CurveBezier c({0, 0, 0}, {0, 0, 2}, {2, 0, 0}, {2, 0, 2});
    EXPECT_LT(c.Length(), 4.0f);
    EXPECT_GT(c.Length(), 3.99f);
    // Pins the 30 chords at the accumulated float step 0.033333335 (not 29, 31 or a double step).
    EXPECT_EQ(c.Length(), 3.99825454f);
}

// The length is the polyline through the very points GetWorldPostionAtCoef answers, summed chord
// by chord in single precision, to the bit: aimed throws replay from it.
TEST(Kq_CurveBezier, LengthIsTheChordSumThroughItsOwnPointsToTheBit) {
    const struct {
        const char* name;
        Vector3 p1, h1, p2, h2;
    } cases[] = {
        {"half loop", {0, 0, 0}, {0, 0, 2}, {2, 0, 0}, {2, 0, 2}},
        {"aim arc", {12.25f, 1.1f, -3.7f}, {12.9f, 1.1f, -2.45f}, {18.6f, 1.3f, 4.05f}, {17.2f, 1.2f, 2.9f}},
        {"far from the origin", {4096.5f, -17.0f, 9000.25f}, {4100.0f, 3.0f, 9001.0f}, {4120.0f, 0.5f, 8990.0f},
         {4115.0f, -2.0f, 8995.5f}},
        {"tiny", {1e-6f, 2e-6f, 0}, {3e-6f, 0, 1e-6f}, {5e-6f, 1e-6f, 2e-6f}, {4e-6f, 2e-6f, 2e-6f}},
        {"all at one point", {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}},
    };
    std::vector<Kq_CurveBezier> curves;
    for (const auto& c : cases) curves.emplace_back(c.p1, c.h1, c.p2, c.h2);
    // And arcs of every shape and size in an arena, where a regrouped sum would show.
    unsigned seed = 12345u;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f * 40.0f - 20.0f;
    };
    for (int i = 0; i < 300; ++i) {
        const Vector3 p1{next(), next() * 0.1f, next()}, h1{next(), next() * 0.1f, next()};
        const Vector3 p2{next(), next() * 0.1f, next()}, h2{next(), next() * 0.1f, next()};
        curves.emplace_back(p1, h1, p2, h2);
    }
    for (Kq_CurveBezier& curve : curves) {
        float expected = 0.0f;
        float coef = 0.0f;
        Vector3 previous = curve.GetWorldPostionAtCoef(0.0f);
        for (int i = 0; i < 30; ++i) {
            coef = engine::Mathf::Clamp01(coef + 0.033333335f);
            const Vector3 current = curve.GetWorldPostionAtCoef(coef);
            const float dx = current.x - previous.x;
            const float dy = current.y - previous.y;
            const float dz = current.z - previous.z;
            expected = expected + std::sqrt(dx * dx + dy * dy + dz * dz);
            previous = current;
        }
        EXPECT_TRUE(engine::SameBits(curve.Length(), expected))
            << curve.Point1().x << " " << curve.Point1().z << ": " << curve.Length() << " vs " << expected;
    }
}

TEST(Kq_CurveBezier, DistancesOutsideTheSegmentAreHeldAtItsEnds) {
    Kq_CurveBezier c = EaseSegment();
    struct Case {
        float length;
        Vector3 expected;
    };
    const Case cases[] = {{-1.0f, {0, 0, 0}},
                          {0.0f, {0, 0, 0}},
                          {3.0f, {3, 0, 0}},
                          {4.5f, {3, 0, 0}},
                          {1e9f, {3, 0, 0}}};
    for (const Case& k : cases)
        EXPECT_EQ(c.GetWorldPostionAtLength(k.length), k.expected) << k.length;
}

TEST(Kq_CurveBezier, SegmentOfLengthZeroAnswersItsStart) {
    Kq_CurveBezier c({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(c.Length(), 0.0f);
    for (float length : {-1.0f, 0.0f, 0.5f, 100.0f})
        EXPECT_EQ(c.GetWorldPostionAtLength(length), Vector3()) << length;

    // Away from the origin the four float weights do not sum to exactly 1, so a segment folded
    // onto one point measures a few 1e-5; a stored length of 0 still answers the start.
    const Vector3 p{2, 3, 4};
    Kq_CurveBezier folded(p, p, p, p);
    EXPECT_LT(folded.Length(), 1e-4f);
    folded.m_fLength = 0.0f;
    for (float length : {-1.0f, 0.0f, 0.5f, 100.0f})
        EXPECT_EQ(folded.GetWorldPostionAtLength(length), p) << length;
}

TEST(Kq_CurveBezier, MovingAPointKeepsTheLengthUntilUpdateLength) {
    Kq_CurveBezier c = EaseSegment();
    c.SetPoint2({6, 0, 0});
    c.SetHandle2({6, 0, 0});
    EXPECT_EQ(c.Length(), 3.0f);
    EXPECT_EQ(c.GetWorldPostionAtLength(3.0f), Vector3(6, 0, 0));  // the stored 3 is the whole way
    c.UpdateLength();
    Kq_CurveBezier fresh({0, 0, 0}, {0, 0, 0}, {6, 0, 0}, {6, 0, 0});
    EXPECT_EQ(c.Length(), fresh.Length());
    EXPECT_NEAR(c.Length(), 6.0f, 1e-5f);
}

TEST(Kq_CurveBezier, DrawsTwentyChainedPiecesInTheCurrentColour) {
    Kq_CurveBezier c({0, 0, 0}, {1, 2, 0}, {4, 0, 1}, {3, -1, 0});
    engine::Gizmos::Clear();
    const engine::Color colour{0.1f, 0.2f, 0.3f, 0.4f};
    engine::Gizmos::SetColor(colour);
    c.Draw();
    const auto& cmds = engine::Gizmos::Commands();
    ASSERT_EQ(cmds.size(), 20u);
    EXPECT_EQ(cmds.front().a, c.Point1());
    EXPECT_EQ(cmds.front().b, c.GetWorldPostionAtCoef(0.05f));
    for (std::size_t i = 0; i < cmds.size(); ++i) {
        EXPECT_EQ(cmds[i].kind, engine::GizmoKind::Line);
        EXPECT_EQ(cmds[i].color, colour);
        if (i > 0) {
            EXPECT_EQ(cmds[i].a, cmds[i - 1].b) << i;
        }
    }
    EXPECT_EQ(cmds.back().b, c.Point2());  // the accumulated coefficient is clamped onto 1
    engine::Gizmos::Clear();
}

TEST(Kq_Curve, BaseCurveHasNoShapeAndNoLength) {
    ShapelessCurve c({1, 2, 3}, {4, 5, 6});
    EXPECT_EQ(c.m_fLength, -1.0f);
    EXPECT_EQ(c.Length(), -1.0f);  // UpdateLength of the base does nothing
    EXPECT_EQ(c.Length(), -1.0f);
    for (float coef : {-1.0f, 0.0f, 0.5f, 1.0f, 2.0f})
        EXPECT_EQ(c.GetWorldPostionAtCoef(coef), Vector3()) << coef;
    EXPECT_EQ(c.GetWorldPostionAtLength(0.5f), Vector3());
    EXPECT_EQ(c.Point1(), Vector3(1, 2, 3));
    EXPECT_EQ(c.Point2(), Vector3(4, 5, 6));
    EXPECT_EQ(c.Handle1(), Vector3());
    EXPECT_EQ(c.Handle2(), Vector3());
}

TEST(Kq_Curve, BezierComputesItsLengthInItsConstructor) {
    Kq_CurveBezier c = EaseSegment();
    EXPECT_EQ(c.m_fLength, 3.0f);  // the field itself, before any call of Length
}
