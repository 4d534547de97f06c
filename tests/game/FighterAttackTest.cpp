// The attack cycle of a fighter: the ball that grows in the hand, the target search, the aimed
// arc with its preview, and the two releases.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CombatFixture.h"
#include "game/fighters/MovingControl.h"

namespace {

using namespace gametest;

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(FighterAttack, TheFirstBallAppearsInTheHandAfterATenthAndGrowsFromAThousandth) {
    Arena a({.scale = 0.4f});
    a.BenchPlayer();
    FighterRig f = AddFighter(a.scene(), "Fighter", {.at = {2, 0, 3}});
    const float dt = 0.02f;
    double startedAt = -1.0, madeAt = -1.0;
    SceneObject* ball = nullptr;
    for (int i = 0; i < 20 && !ball; ++i) {
        a.Frame(dt);
        if (startedAt < 0) startedAt = Time::GameTime();
        if (f.hand->GetTransform().ChildCount() > 0) {
            ball = &f.hand->GetTransform().GetChild(0)->GetObject();
            madeAt = Time::GameTime();
        }
    }
    ASSERT_NE(ball, nullptr);
    EXPECT_NEAR(madeAt - startedAt, 0.1, dt + 1e-6);
    EXPECT_EQ(a.stats().ballsCreated, 1);
    EXPECT_EQ(ball->GetComponent<Ball>()->control.Get(), f.mc);
    ExpectNear(ball->GetTransform().Position(), f.hand->GetTransform().Position());
    // The first growth step ran in the frame of the creation: a fifth of the way (0.02 of 0.1 s).
    EXPECT_NEAR(ball->GetTransform().LocalScale().x, 0.4f * (0.001f + 0.999f * 0.2f), 1e-4f);
    EXPECT_FALSE(f.mc->ball);
    // Held and thrown alike it never touches its owner.
    EXPECT_TRUE(Physics::GetIgnoreCollision(ball->GetComponent<Collider>(), f.collider));
    for (int i = 0; i < 10 && !f.mc->ball; ++i) a.Frame(dt);
    EXPECT_EQ(f.mc->ball.Get(), ball);
    EXPECT_FLOAT_EQ(ball->GetTransform().LocalScale().x, 0.4f);
    // An opponent's hand waits up to a second before it counts as idle; "isBall" is its AI's call.
    EXPECT_FALSE(f.anim->GetBool("isBall"));
}

TEST(FighterAttack, ThePlayersReadyBallSetsIsBallAndAGrowthTimeOfZeroIsFullSizeAtOnce) {
    Arena a;
    a.Frame();
    MovingControl& p = *a.m->player;
    p.cd = p.StartRoutine(p.CD(0.0f, 0.0f));
    a.Frame();
    ASSERT_GT(p.GetTransform().ChildCount(), 0);
    // The start's own preparation and this one both made a ball; the one of CD(0, 0) is full size
    // after its first step.
    bool full = false;
    for (Transform* child : p.GetTransform().Children())
        if (child->GetObject().GetComponent<Ball>() && std::fabs(child->LocalScale().x - 0.3f) < 1e-6f) full = true;
    EXPECT_TRUE(full);
}

TEST(FighterAttack, TheStraightThrowFliesAlongTheFacingAndIsGoneFiveSecondsLater) {
    Arena a({.speed = 12.0f});
    FighterRig f = AddFighter(a.scene(), "Fighter", {.at = {0, 0, 0}, .yaw = 90});
    Ball* b = a.ReadyBall(*f.mc);
    ASSERT_NE(b, nullptr);
    const Ref<SceneObject> ball = &b->GetObject();
    f.anim->SetBool("isBall", true);
    f.mc->Attack();
    EXPECT_EQ(b->GetTransform().Parent(), nullptr);
    RigidBody* body = b->GetComponent<RigidBody>();
    EXPECT_FALSE(body->IsKinematic());
    ExpectNear(body->Velocity(), {12, 0, 0});
    EXPECT_TRUE(b->Enabled());
    EXPECT_FALSE(f.mc->ball);
    EXPECT_FALSE(f.anim->GetBool("isBall"));
    EXPECT_EQ(a.stats().thrownStraight, 1);
    a.Frames(49, 0.1f);
    EXPECT_TRUE(ball);
    EXPECT_GT(ball->GetTransform().Position().x, 20.0f);
    a.Frames(2, 0.1f);
    EXPECT_FALSE(ball);
}

TEST(FighterAttack, AReleaseWithAnEmptyHandDoesNothingAndTheNextBallFollowsTheRelease) {
    Arena a;
    a.BenchPlayer();
    FighterRig f = AddFighter(a.scene(), "Fighter", {.at = {0, 0, 0}});
    f.mc->cdTimeSpawn = 0.3f;
    a.Frame();
    f.mc->Attack();
    EXPECT_EQ(a.stats().thrownStraight + a.stats().thrownAimed, 0);
    ASSERT_NE(a.ReadyBall(*f.mc), nullptr);
    // The opponent's idle wait after a grown ball can run up to 1 s.
    for (int i = 0; i < 70 && f.mc->cd; ++i) a.Frame();
    f.mc->Attack();
    a.Frame();
    EXPECT_TRUE(f.mc->cd);  // preparing the next one
    EXPECT_EQ(a.stats().ballsCreated, 1);
    a.Frames(15);           // 0.25 s: not yet
    EXPECT_EQ(a.stats().ballsCreated, 1);
    a.Frames(6);            // past 0.3 s
    EXPECT_EQ(a.stats().ballsCreated, 2);
}

TEST(FighterAttack, SearchTakesTheNearestStrictlyInsideTheRadiusAndTiesGoToTheRoster) {
    const struct {
        const char* what;
        std::vector<Vector3> others;  // in roster order
        int expected;                 // index into others, -1 for none
    } cases[] = {
        {"nearest wins", {{0, 0, 5}, {3, 0, 0}}, 1},
        {"exactly on the radius is out", {{0, 0, 6}}, -1},
        {"just inside", {{0, 0, 5.999f}}, 0},
        {"tie keeps roster order", {{0, 0, 4}, {4, 0, 0}, {0, 0, -4}}, 0},
        {"height counts", {{0, 5.5f, 3}}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Arena a;
        FighterRig f = AddFighter(a.scene(), "Seeker", {.at = {0, 0, 0}, .arc = true, .distRad = 6});
        std::vector<FighterRig> others;
        for (std::size_t i = 0; i < c.others.size(); ++i)
            others.push_back(AddFighter(a.scene(), "Other" + std::to_string(i), {.at = c.others[i]}));
        a.Frame();
        // The player of the match scene is far away.
        a.m->player->GetTransform().SetPosition({100, 0, 100});
        f.last->GetTransform().SetPosition({9, 9, 9});
        const Ref<MovingControl> found = f.mc->Search();
        if (c.expected < 0) {
            EXPECT_FALSE(found);
            ExpectNear(f.last->GetTransform().Position(), {9, 9, 9});
        } else {
            EXPECT_EQ(found.Get(), others[static_cast<std::size_t>(c.expected)].mc);
            ExpectNear(f.last->GetTransform().Position(), c.others[static_cast<std::size_t>(c.expected)]);
        }
    }
}

TEST(FighterAttack, TheMiddleNodeTurnsByTheTargetsBearing) {
    // Bearing of the target from the fighter's facing, and the middle node's local yaw after the
    // frame; NAN: the node keeps the 33 degrees it had.
    const struct {
        float bearing;
        float yaw;
    } cases[] = {{45, 0}, {-45, 0}, {99, 0}, {-99, 0}, {0, NAN}, {101, NAN},
                 {110, NAN}, {-119, NAN}, {121, 90}, {180, 90}, {-121, -90}, {-170, -90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bearing);
        Arena a;
        FighterRig f = AddFighter(a.scene(), "Aimer", {.at = {0, 0, 0}, .arc = true, .typeAttack = true});
        const float r = c.bearing * Mathf::Deg2Rad;
        // Snapped, so that "straight behind" is exactly behind.
        auto snap = [](float v) { return std::fabs(v) < 1e-4f ? 0.0f : v; };
        AddFighter(a.scene(), "Target", {.at = {snap(4 * std::sin(r)), 0, snap(4 * std::cos(r))}});
        a.m->player->GetTransform().SetPosition({100, 0, 100});
        f.middle->GetTransform().SetLocalEulerAngles({0, 33, 0});
        a.Frame();
        const float expected = std::isnan(c.yaw) ? 33.0f : c.yaw;
        const Vector3 fwd = f.middle->GetTransform().LocalRotation() * Vector3::Forward();
        EXPECT_NEAR(std::atan2(fwd.x, fwd.z) * Mathf::Rad2Deg, expected, 1e-3f);
        // Placed ahead of the fighter at 0.56 of the distance, whatever the bearing.
        ExpectNear(f.middle->GetTransform().Position(), {0, 0, 4 * 0.56f});
    }
}

TEST(FighterAttack, TheArcIsSampledFifteenTimesFlatAndShownWithItsArrow) {
    Arena a;
    FighterRig f = AddFighter(a.scene(), "Aimer", {.at = {0, 0, 0}, .arc = true, .typeAttack = true});
    FighterRig t = AddFighter(a.scene(), "Target", {.at = {2, 0, 5}});
    a.m->player->GetTransform().SetPosition({100, 0, 100});
    a.Frame();
    a.Frame();  // the spline rebuilt from the nodes the last frame placed
    EXPECT_EQ(f.mc->target.Get(), t.mc);
    ASSERT_EQ(f.mc->points2.size(), 15u);
    const float L = f.arc->Length();
    ASSERT_GT(L, 1.0f);
    const float y0 = f.mc->points2[0].y;
    EXPECT_NEAR(y0, 1.0f, 1e-4f);  // the arc starts at the hand
    for (int k = 0; k < 15; ++k) {
        SCOPED_TRACE(k);
        const Vector3 p = f.arc->GetPositionAtLengthPoint(L / 15 * static_cast<float>(k));
        const Vector3 got = f.mc->points2[static_cast<std::size_t>(k)];
        ExpectNear(got, {p.x, y0, p.z});
        ExpectNear(a.lr->GetPosition(k), got);
    }
    // The true end (the target) is never sampled.
    EXPECT_GT(Vector3::Distance(f.mc->points2[14], {2, y0, 5}), 0.05f);
    EXPECT_TRUE(a.lr->Enabled());
    EXPECT_EQ(a.lr->PositionCount(), 15);
    ASSERT_TRUE(a.arrow->ActiveSelf());
    ExpectNear(a.arrow->GetTransform().Position(), f.mc->points2[14]);
    const Quaternion expected = Quaternion::LookRotation(f.mc->points2[13] - f.mc->points2[14]) *
                                Quaternion::Euler(90, -90, 0);
    EXPECT_GT(std::fabs(Quaternion::Dot(a.arrow->GetTransform().Rotation(), expected)), 0.9999f);

    // Out of range: no target, the preview hidden.
    t.object->GetTransform().SetPosition({0, 0, 50});
    a.Frame();
    EXPECT_FALSE(f.mc->target);
    EXPECT_FALSE(a.arrow->ActiveSelf());
    EXPECT_FALSE(a.lr->Enabled());
}

TEST(FighterAttack, InAimedModeTheReleaseFollowsTheArcAndWithoutATargetItIsStraight) {
    for (bool inRange : {true, false}) {
        SCOPED_TRACE(inRange);
        Arena a;
        FighterRig f = AddFighter(a.scene(), "Aimer", {.at = {0, 0, 0}, .arc = true, .typeAttack = true});
        FighterRig t = AddFighter(a.scene(), "Target", {.at = {0, 0, inRange ? 5.0f : 20.0f}});
        a.m->player->GetTransform().SetPosition({100, 0, 100});
        Ball* b = a.ReadyBall(*f.mc);
        ASSERT_NE(b, nullptr);
        const std::vector<Vector3> arc = f.mc->points2;
        f.mc->Attack();
        RigidBody* body = b->GetComponent<RigidBody>();
        EXPECT_EQ(b->GetTransform().Parent(), nullptr);
        EXPECT_TRUE(b->Enabled());
        EXPECT_EQ(a.stats().thrownAimed, inRange ? 1 : 0);
        EXPECT_EQ(a.stats().thrownStraight, inRange ? 0 : 1);
        if (inRange) {
            EXPECT_EQ(body->Constraints(), RigidbodyConstraints::FreezeAll);
            EXPECT_TRUE(b->autoAim);
            EXPECT_EQ(b->target.Get(), t.object);
            EXPECT_EQ(b->points, arc);
            a.Frame();
            EXPECT_EQ(b->points.size(), 14u);  // its start step dropped the hand's sample
        } else {
            EXPECT_FALSE(body->IsKinematic());
            EXPECT_FALSE(b->autoAim);
            EXPECT_GT(body->Velocity().z, 1.0f);
        }
    }
}

}  // namespace
