/*
 * Pins down the conventions of the maths types: +x is right, +y up and +z forward, angles are in
 * degrees, and products apply their right operand first. Results are compared within a tolerance,
 * and rotations mostly by where they send vectors or by a check that ignores the quaternion's
 * sign, because different numbers can describe the same rotation. Degenerate input such as zero
 * vectors, opposite directions, empty ranges and singular matrices has a defined result, which is
 * tested beside the ordinary cases.
 */
#include "engine/core/Math.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;

namespace {

void ExpectNear(Vector3 a, Vector3 b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}
// Two quaternions for the same rotation may differ in sign.
void ExpectSameRotation(Quaternion a, Quaternion b, float tol = 1e-4f) {
    // For unit quaternions the dot product is the cosine of half the angle between the rotations,
    // and negating one only flips its sign. The default tolerance of 1e-4 therefore accepts
    // rotations up to about 1.6 degrees apart.
    EXPECT_NEAR(std::fabs(Quaternion::Dot(a, b)), 1.0f, tol)
        << a.x << " " << a.y << " " << a.z << " " << a.w;
}
void ExpectMatrixNear(const Matrix4x4& a, const Matrix4x4& b, float tol = 1e-4f) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(a.m[c][r], b.m[c][r], tol) << "column " << c << " row " << r;
}

}  // namespace

TEST(Math, YawTurnsForwardOntoRight) {
    struct Case {
        Vector3 euler;
        Vector3 forward;
    };
    const Case cases[] = {
        {{0, 90, 0}, {1, 0, 0}},   {{0, -90, 0}, {-1, 0, 0}},
        {{0, 180, 0}, {0, 0, -1}}, {{90, 0, 0}, {0, -1, 0}},  // pitch +90 turns forward down
        {{-90, 0, 0}, {0, 1, 0}},  {{0, 0, 90}, {0, 0, 1}},   // roll leaves forward alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.euler.x << "," << c.euler.y << "," << c.euler.z);
        ExpectNear(Quaternion::Euler(c.euler) * Vector3::Forward(), c.forward);
    }
    // Forward is the roll axis and cannot show a roll, so its direction is checked on the right
    // axis, which +90 turns up.
    ExpectNear(Quaternion::Euler(0, 0, 90) * Vector3::Right(), {0, 1, 0});
    ExpectNear(Quaternion::AngleAxis(90, Vector3::Up()) * Vector3::Forward(), {1, 0, 0});
}

TEST(Math, ProductAppliesTheRightOperandFirst) {
    Quaternion yaw = Quaternion::Euler(0, 90, 0), pitch = Quaternion::Euler(90, 0, 0);
    Vector3 v = Vector3::Forward();
    ExpectNear((yaw * pitch) * v, yaw * (pitch * v));
    ExpectNear((yaw * pitch) * v, {0, -1, 0});  // pitch first: down, then yaw leaves it down
    ExpectNear((pitch * yaw) * v, {1, 0, 0});   // yaw first: +x, pitch about x leaves it
    ExpectSameRotation(yaw * Quaternion::Inverse(yaw), Quaternion::Identity());
}

TEST(Math, EulerAppliesZThenXThenY) {
    Vector3 e{30, 50, 70};
    // The right operand acts first, so this reads backwards: z, then x, then y. Three different
    // nonzero angles make any other order give another rotation.
    Quaternion composed = Quaternion::AngleAxis(e.y, Vector3::Up()) *
                          Quaternion::AngleAxis(e.x, Vector3::Right()) *
                          Quaternion::AngleAxis(e.z, Vector3::Forward());
    ExpectSameRotation(Quaternion::Euler(e), composed);
    ExpectSameRotation(Quaternion::Euler(e.x, e.y, e.z), composed);
}

TEST(Math, EulerAnglesRoundTrip) {
    const Vector3 cases[] = {
        {0, 0, 0},    {10, 20, 30},  {0, 90, 0},    {0, 270, 0},    {45, 0, 0},   {300, 120, 200},
        {89, 10, 20}, {-89, 10, 20}, {90, 30, 0},   {90, 30, 20},   {270, 40, 0}, {-90, 0, 60},
        {180, 0, 0},  {0, 0, 180},   {359, 1, 359}, {120, 240, 60},
    };
    for (Vector3 e : cases) {
        SCOPED_TRACE(testing::Message() << e.x << "," << e.y << "," << e.z);
        Quaternion q = Quaternion::Euler(e);
        // Angles come back in [0, 360), so an x of -90 returns as 270. At x = 90, yaw and roll
        // turn about the same line and only their combination is fixed: {90, 30, 20} is the same
        // rotation as {90, 10, 0}. That is why the loop compares rotations, not angles.
        Vector3 back = q.EulerAngles();
        for (float a : {back.x, back.y, back.z}) {
            EXPECT_GE(a, 0.0f);
            EXPECT_LT(a, 360.0f);
        }
        // The same rotation, also where the angles themselves differ (gimbal lock, x beyond 90).
        Quaternion again = Quaternion::Euler(back);
        // Forward alone would miss a wrong roll; the three axes together fix the whole rotation.
        for (Vector3 v : {Vector3::Forward(), Vector3::Up(), Vector3::Right()})
            ExpectNear(again * v, q * v, 2e-3f);
    }
    // Away from gimbal lock and with x within 90 degrees of level, the angles themselves must
    // return, a negative yaw as its positive equivalent.
    ExpectNear(Quaternion::Euler(10, 20, 30).EulerAngles(), {10, 20, 30}, 1e-3f);
    ExpectNear(Quaternion::Euler(0, -90, 0).EulerAngles(), {0, 270, 0}, 1e-3f);
}

TEST(Math, LookRotationKeepsUpUp) {
    const Vector3 dirs[] = {{0, 0, 1}, {1, 0, 0}, {-1, 0, -1}, {0.3f, 0.5f, -2}, {1, -3, 0.2f}};
    for (Vector3 d : dirs) {
        SCOPED_TRACE(testing::Message() << d.x << "," << d.y << "," << d.z);
        Quaternion q = Quaternion::LookRotation(d);
        // The direction need not have unit length; only its heading counts.
        ExpectNear(q * Vector3::Forward(), d.Normalized());
        Vector3 right = q * Vector3::Right();
        EXPECT_NEAR(right.y, 0.0f, 1e-5f);  // no roll: the right axis stays horizontal
        // An upside-down result would also have a horizontal right axis, so this rules it out.
        EXPECT_GT((q * Vector3::Up()).y, 0.0f);
    }
    ExpectSameRotation(Quaternion::LookRotation({1, 0, 0}), Quaternion::Euler(0, 90, 0));
    // A zero direction has no heading and gives the identity.
    ExpectSameRotation(Quaternion::LookRotation({0, 0, 0}), Quaternion::Identity());
    // Straight up: still turns +z onto the direction.
    ExpectNear(Quaternion::LookRotation({0, 5, 0}) * Vector3::Forward(), {0, 1, 0});
    // Along the up axis the cross product of up and direction is zero, so up cannot settle the
    // roll; only the forward direction is checked.
    ExpectNear(Quaternion::LookRotation({0, -1, 0}) * Vector3::Forward(), {0, -1, 0});
    // Another up vector.
    Quaternion q = Quaternion::LookRotation({0, 0, 1}, {1, 0, 0});
    ExpectNear(q * Vector3::Up(), {1, 0, 0});
}

TEST(Math, NlerpTakesTheShortWayWithAClampedFraction) {
    Quaternion a = Quaternion::Euler(0, 10, 0), b = Quaternion::Euler(0, 50, 0);
    ExpectSameRotation(Quaternion::Lerp(a, b, 0), a);
    ExpectSameRotation(Quaternion::Lerp(a, b, 1), b);
    // Fractions outside 0 to 1 stop at the nearer end instead of extrapolating.
    ExpectSameRotation(Quaternion::Lerp(a, b, -3), a);
    ExpectSameRotation(Quaternion::Lerp(a, b, 7), b);
    ExpectSameRotation(Quaternion::Lerp(a, b, 0.5f),
                       Quaternion::Euler(0, 30, 0));  // symmetric: exact middle
    // -b is the same rotation as b: the blend must not swing the long way round.
    Quaternion negB{-b.x, -b.y, -b.z, -b.w};
    ExpectSameRotation(Quaternion::Lerp(a, negB, 0.5f), Quaternion::Euler(0, 30, 0));
    // 350 to 10 degrees passes through 0, not 180.
    ExpectSameRotation(
        Quaternion::Lerp(Quaternion::Euler(0, 350, 0), Quaternion::Euler(0, 10, 0), 0.5f),
        Quaternion::Identity());
    // The ends are 40 degrees apart, which is 20 between the quaternions, so the plain blend at
    // 0.3 has a length of about 0.987 and must be scaled back to 1.
    Quaternion r = Quaternion::Lerp(a, b, 0.3f);
    EXPECT_NEAR(Quaternion::Dot(r, r), 1.0f, 1e-5f);  // normalised
    // Nlerp is not constant speed: at 0.25 of 90 degrees it lags a little behind 22.5.
    float angle = Quaternion::Angle(
        Quaternion::Identity(),
        Quaternion::Lerp(Quaternion::Identity(), Quaternion::Euler(0, 90, 0), 0.25f));
    // The blend comes out at about 21.6 degrees; a slerp would give exactly 22.5 and fail the
    // upper bound.
    EXPECT_GT(angle, 20.0f);
    EXPECT_LT(angle, 22.5f);
}

TEST(Math, SlerpAndRotateTowards) {
    Quaternion a = Quaternion::Identity(), b = Quaternion::Euler(0, 90, 0);
    EXPECT_NEAR(Quaternion::Angle(a, Quaternion::Slerp(a, b, 0.25f)), 22.5f, 1e-2f);
    EXPECT_NEAR(Quaternion::Angle(a, Quaternion::RotateTowards(a, b, 30)), 30.0f, 1e-2f);
    // The step is a limit: 200 exceeds the 90 degrees left, so the result stops at b without
    // overshooting.
    ExpectSameRotation(Quaternion::RotateTowards(a, b, 200), b);
    EXPECT_NEAR(Quaternion::Angle(a, b), 90.0f, 1e-3f);
}

TEST(Math, FromToRotation) {
    // Inputs need not be unit length. For opposite vectors every perpendicular axis gives a valid
    // half turn, so only the turned vector is checked, not the quaternion.
    const Vector3 pairs[][2] = {{{0, 0, 1}, {1, 0, 0}},
                                {{1, 2, 3}, {-3, 1, 0}},
                                {{0, 0, 1}, {0, 0, -1}},
                                {{1, 0, 0}, {-1, 0, 0}},
                                {{0, 1, 0}, {0, 1, 0}}};
    for (auto& p : pairs)
        ExpectNear(Quaternion::FromToRotation(p[0], p[1]) * p[0].Normalized(), p[1].Normalized());
}

TEST(Math, VectorHelpers) {
    EXPECT_FLOAT_EQ(Vector3::Angle({1, 0, 0}, {0, 1, 0}), 90.0f);
    // A zero vector has no direction; the angle is defined as 0 instead of a NaN from dividing by
    // its length.
    EXPECT_FLOAT_EQ(Vector3::Angle({0, 0, 0}, {0, 1, 0}), 0.0f);
    // The sign follows yaw: from +z to +x about +y is positive.
    EXPECT_NEAR(Vector3::SignedAngle({0, 0, 1}, {1, 0, 0}, {0, 1, 0}), 90.0f, 1e-4f);
    EXPECT_NEAR(Vector3::SignedAngle({0, 0, 1}, {-1, 0, 0}, {0, 1, 0}), -90.0f, 1e-4f);
    // Opposite vectors have a zero cross product, which gives no sign; the result is +180, not
    // -180.
    EXPECT_NEAR(Vector3::SignedAngle({0, 0, 1}, {0, 0, -1}, {0, 1, 0}), 180.0f, 1e-4f);
    ExpectNear(Vector3::Cross({1, 0, 0}, {0, 1, 0}), {0, 0, 1});
    ExpectNear(Vector3{3, 0, 4}.Normalized(), {0.6f, 0, 0.8f});
    EXPECT_EQ(Vector3{}.Normalized(), Vector3{});
    ExpectNear(Vector3::Lerp({0, 0, 0}, {10, 0, 0}, 2.0f), {10, 0, 0});
    ExpectNear(Vector3::LerpUnclamped({0, 0, 0}, {10, 0, 0}, 2.0f), {20, 0, 0});
    ExpectNear(Vector3::MoveTowards({0, 0, 0}, {10, 0, 0}, 3), {3, 0, 0});
    // The step of 3 is longer than the distance of 1, so it lands on the target.
    ExpectNear(Vector3::MoveTowards({0, 0, 0}, {1, 0, 0}, 3), {1, 0, 0});
    ExpectNear(Vector3::ProjectOnPlane({1, 2, 3}, {0, 1, 0}), {1, 0, 3});
    // Length 5 is scaled down to 1, keeping the direction.
    ExpectNear(Vector3::ClampMagnitude({3, 0, 4}, 1), {0.6f, 0, 0.8f});
    EXPECT_FLOAT_EQ(Vector3::Distance({1, 1, 1}, {1, 4, 5}), 5.0f);
}

TEST(Math, ScalarHelpers) {
    EXPECT_FLOAT_EQ(Mathf::Lerp(2, 4, 0.5f), 3);
    EXPECT_FLOAT_EQ(Mathf::Lerp(2, 4, 2), 4);
    EXPECT_FLOAT_EQ(Mathf::Lerp(2, 4, -1), 2);
    EXPECT_FLOAT_EQ(Mathf::LerpUnclamped(2, 4, 2), 6);
    EXPECT_FLOAT_EQ(Mathf::Clamp(5.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(Mathf::Clamp(-5, 0, 3), 0);
    EXPECT_FLOAT_EQ(Mathf::Clamp01(0.25f), 0.25f);
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(2, 4, 3), 0.5f);
    // Both ends are equal, so the division would be by zero; the result is 0.
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(2, 2, 3), 0.0f);
    // The plain difference is -340, which wraps to the short way round, +20.
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(350, 10), 20);
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(10, 350), -20);
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(0, 10, 4), 4);
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(9, 10, 4), 10);
    EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_FALSE(Mathf::Approximately(1.0f, 1.001f));
    EXPECT_EQ(Color::Lerp(Color::Black(), Color::White(), 0.5f), Color(0.5f, 0.5f, 0.5f, 1));
}

TEST(Math, TrsAndInverse) {
    Vector3 t{1, 2, 3}, s{2, 0.5f, 4};
    Quaternion r = Quaternion::Euler(20, 40, 60);
    Matrix4x4 m = Matrix4x4::TRS(t, r, s);
    // Scale acts first, then rotation, then translation, so the scale runs along the object's own
    // axes.
    ExpectMatrixNear(m, Matrix4x4::Translate(t) * Matrix4x4::Rotate(r) * Matrix4x4::Scale(s));
    for (Vector3 p : {Vector3{0, 0, 0}, Vector3{1, 0, 0}, Vector3{-2, 5, 1}}) {
        // The bottom row of a TRS matrix leaves w at 1, so the version that divides by w must
        // agree with the 3x4 one. MultiplyVector leaves the translation out.
        ExpectNear(m.MultiplyPoint3x4(p), t + r * Vector3::Scale(s, p));
        ExpectNear(m.MultiplyPoint(p), t + r * Vector3::Scale(s, p));
        ExpectNear(m.MultiplyVector(p), r * Vector3::Scale(s, p));
    }
    ExpectMatrixNear(m * m.Inverse(), Matrix4x4::Identity());
    ExpectMatrixNear(m.Inverse() * m, Matrix4x4::Identity());
    // A projection's bottom row is not 0, 0, 0, 1, so an inverse that assumes an affine matrix
    // would fail here.
    ExpectMatrixNear(Matrix4x4::Perspective(60, 1.5f, 0.1f, 100).Inverse() *
                         Matrix4x4::Perspective(60, 1.5f, 0.1f, 100),
                     Matrix4x4::Identity());
    // A singular matrix gives the identity, not infinities.
    ExpectMatrixNear(Matrix4x4::Scale({0, 1, 1}).Inverse(), Matrix4x4::Identity());
    // Column-major storage, translation in the last column.
    EXPECT_FLOAT_EQ(Matrix4x4::Translate(t).Data()[12], 1.0f);
    // Elements sit at 4 * column + row: 12 is column 3, row 0, the x of the translation, and 14 is
    // its z.
    EXPECT_FLOAT_EQ(Matrix4x4::Translate(t).Data()[14], 3.0f);
}

TEST(Math, ViewKeepsPlusXOnTheRightForACameraLookingAlongPlusZ) {
    Matrix4x4 view = Matrix4x4::LookAtView({0, 0, 0}, Quaternion::Identity());
    Matrix4x4 proj = Matrix4x4::Perspective(60, 1, 0.1f, 100);
    // The view acts first, then the projection; MultiplyPoint divides by w, so the results are
    // screen positions and depth.
    Vector3 ahead = (proj * view).MultiplyPoint({0, 0, 10});
    Vector3 right = (proj * view).MultiplyPoint({1, 0, 10});
    Vector3 up = (proj * view).MultiplyPoint({0, 1, 10});
    EXPECT_NEAR(ahead.x, 0, 1e-5f);
    // A view that reversed depth by a half turn about y would negate x as well and mirror the
    // picture.
    EXPECT_GT(right.x, 0);
    EXPECT_GT(up.y, 0);
    EXPECT_GT(ahead.z, -1);  // in front of the camera: inside the depth range
    EXPECT_LT(ahead.z, 1);
    EXPECT_GT((proj * view).MultiplyPoint({0, 0, 50}).z, ahead.z);  // farther is deeper
}
