/*
 * Follows a ball from the hand to its end: blocked or costing a point by the side it comes from,
 * spent on scenery, or homing on a target along an arc. LooseBall skips the throw and sets up a
 * released ball, after which a test either calls CheckAngle directly or lets physics report the
 * contact. Outcomes are read from the fighters' hp and the arena's stats. Table cases build a new
 * Arena per row, so counters and the layer switch of one row do not reach the next.
 */
#include "game/projectiles/Ball.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "CombatFixture.h"

namespace {

using namespace gametest;

// Counts the physics steps in which something touches its object.
struct ContactCounter : Component {
    // Null counts contacts with anything; otherwise the contact must be with this object.
    const SceneObject* with = nullptr;
    int steps = 0;
    void OnContact(const Contact& c) override {
        // The other side may be the collider's own object or the object whose body carries that
        // collider, so both are compared.
        if (!with || c.object == with || (c.body && &c.body->GetObject() == with)) ++steps;
    }
};

// A released ball of `thrower` placed at `at`, as the release leaves it.
Ball* LooseBall(Arena& a, MovingControl* thrower, Vector3 at) {
    SceneObject* o = a.scene().Instantiate(a.m->gc->ball, at, Quaternion::Identity());
    Ball* b = o->GetComponent<Ball>();
    // The thrower is set before the component is enabled, so an enabled ball already knows whom to
    // credit.
    b->control = thrower;
    b->SetEnabled(true);
    return b;
}

// The limit belongs to the side: 89 degrees is still a block, while exactly 90 costs a point.
TEST(Ball, FromTheFrontHalfItIsBlockedAndFromTheSideOrBackItCosts) {
    // Bearing of the ball from the victim, in degrees from its facing (+z).
    const struct {
        float bearing;
        bool blocked;
    } cases[] = {{0, true}, {45, true}, {89, true}, {-89, true}, {90, false},
                 {-90, false}, {135, false}, {180, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bearing);
        Arena a;
        FighterRig shooter = AddFighter(a.scene(), "Shooter", {.at = {-5, 0, -5}});
        FighterRig victim = AddFighter(a.scene(), "Victim", {.at = {0, 0, 0}});
        a.Frame();
        const float r = c.bearing * Mathf::Deg2Rad;
        // Puts the ball 1.5 units away at height 1. Bearing 0 gives (0, 1, 1.5), straight ahead;
        // 90 gives (1.5, 1, 0), at the side; 180 gives (0, 1, -1.5), behind the back.
        Ball* b = LooseBall(a, shooter.mc, {1.5f * std::sin(r), 1.0f, 1.5f * std::cos(r)});
        LogCapture log;
        b->CheckAngle(victim.object);
        EXPECT_TRUE(b->IsSpent());
        // Destruction is queued and not yet carried out, which is why the ball can still be read
        // in the checks below.
        EXPECT_TRUE(b->GetObject().IsDestroyQueued());
        EXPECT_EQ(victim.mc->hp, c.blocked ? 3 : 2);
        EXPECT_EQ(a.stats().blocks, c.blocked ? 1 : 0);
        EXPECT_EQ(a.stats().hits, c.blocked ? 0 : 1);
        // A block turns off collisions between balls and limp bodies; a hit leaves them on.
        EXPECT_EQ(Physics::GetIgnoreLayerCollision(Ball::kBallLayer, Ball::kLimpBodyLayer), c.blocked);
        if (c.blocked) {
            EXPECT_FALSE(b->Enabled());
            // A blocked ball is handed back to physics, so it can bounce away until it is
            // destroyed.
            EXPECT_FALSE(b->GetComponent<RigidBody>()->IsKinematic());
        }
        // An opponent's hit widens no radius.
        EXPECT_FALSE(shooter.mc->typeAttack);
        EXPECT_FLOAT_EQ(shooter.mc->distRad, 6.0f);
    }
}

// The radius grows by 1 and stops at the maximum: 5 becomes 6, 7.5 becomes 8 and not 8.5, and 8
// stays 8.
TEST(Ball, ThePlayersCountedHitTurnsOnAimedModeAndWidensTheRadiusUpToItsMaximum) {
    const struct {
        float distRad, maxDistRad, expected;
    } cases[] = {{5, 8, 6}, {7.5f, 8, 8}, {8, 8, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distRad);
        Arena a;
        FighterRig victim = AddFighter(a.scene(), "Victim", {.at = {0, 0, 0}});
        a.m->player->GetTransform().SetPosition({0, 0, -6});
        a.m->player->distRad = c.distRad;
        a.m->player->maxDistRad = c.maxDistRad;
        a.Frame();
        // The victim faces +z, so a ball at z -1.5 is behind it and the hit counts.
        LooseBall(a, a.m->player, {0, 1, -1.5f})->CheckAngle(victim.object);
        EXPECT_TRUE(a.m->player->typeAttack);
        EXPECT_FLOAT_EQ(a.m->player->distRad, c.expected);
        EXPECT_EQ(victim.mc->hp, 2);
    }
}

TEST(Ball, AHitWhoseThrowerIsGoneStillCostsThePointAndGrowsNobody) {
    Arena a;
    FighterRig shooter = AddFighter(a.scene(), "Shooter", {.at = {-5, 0, -5}});
    FighterRig victim = AddFighter(a.scene(), "Victim", {.at = {0, 0, 0}, .hp = 1});
    a.Frame();
    Ball* b = LooseBall(a, shooter.mc, {0, 1, -1.5f});
    a.scene().Destroy(shooter.object);
    // The destruction takes effect during this frame; after it the ball's reference to its thrower
    // reads as empty.
    a.Frame();
    ASSERT_FALSE(b->control);
    LogCapture log;
    b->CheckAngle(victim.object);
    EXPECT_EQ(victim.mc->hp, 0);
    ASSERT_EQ(a.stats().deaths.size(), 1u);
    EXPECT_EQ(a.stats().deaths[0].victim, victim.mc->fighterId);
    // With no thrower left to name, the death is recorded with killer -1, and the victim still
    // loses its last point.
    EXPECT_EQ(a.stats().deaths[0].killer, -1);
    EXPECT_EQ(log.Debug(), std::vector<std::string>{"нет хп"});
}

TEST(Ball, OneBallCostsOnePointHoweverManyPhysicsStepsItsFrameHolds) {
    Arena a;
    FighterRig shooter = AddFighter(a.scene(), "Shooter", {.at = {0, 0, -6}});
    FighterRig victim = AddFighter(a.scene(), "Victim", {.at = {0, 0, 0}});
    // The victim may touch other things as well, so the counter is narrowed to the ball below.
    auto* counter = victim.object->AddComponent<ContactCounter>();
    a.Frame();
    // A released aimed ball is kinematic: lodged in the victim's back, nothing pushes it out, so
    // it touches in every step of a long frame.
    Ball* b = LooseBall(a, shooter.mc, {0, 0, -0.55f});
    counter->with = &b->GetObject();
    LogCapture log;
    a.Frame(0.16f);  // eight physics steps
    // With fewer than two contact steps the checks below would pass without showing that a
    // repeated contact is ignored.
    ASSERT_GE(counter->steps, 2);  // the fixture shows the fault
    EXPECT_EQ(victim.mc->hp, 2);
    EXPECT_EQ(a.stats().hits, 1);
    // The message is written once although the ball touched at least twice, so a spent ball leaves
    // before it even logs.
    EXPECT_EQ(std::count(log.Debug().begin(), log.Debug().end(), "hj"), 1);
}

TEST(Ball, AHeldBallTouchedStaysInTheHandWithItsTrailOff) {
    Arena a;
    FighterRig holder = AddFighter(a.scene(), "Holder", {.at = {0, 0, 0}});
    Ball* b = a.ReadyBall(*holder.mc);
    ASSERT_NE(b, nullptr);
    SceneObject* pebble = a.scene().CreateObject("Pebble");
    // Placed right in the hand and without gravity, the pebble overlaps the held ball and stays
    // there, so contact is certain.
    pebble->GetTransform().SetPosition(holder.hand->GetTransform().Position());
    pebble->AddComponent<RigidBody>()->useGravity = false;
    pebble->AddComponent<SphereCollider>()->radius = 0.1f;
    LogCapture log;
    a.Frames(3);
    ASSERT_FALSE(log.Debug().empty());
    EXPECT_EQ(log.Debug().front(), "hj");
    EXPECT_FALSE(b->GetObject().IsDestroyed());
    EXPECT_EQ(b->GetTransform().Parent(), &holder.hand->GetTransform());
    EXPECT_FALSE(b->part->EmissionEnabled());
    // Touching something while held turns the trail off but does not use the ball up, so it can
    // still be thrown.
    EXPECT_FALSE(b->IsSpent());
    EXPECT_EQ(holder.mc->ball.Get(), &b->GetObject());
}

TEST(Ball, AReleasedBallThatTouchesScenerySpendsItselfWithoutDamage) {
    Arena a;
    FighterRig shooter = AddFighter(a.scene(), "Shooter", {.at = {0, 0, 0}});
    SceneObject* wall = a.scene().CreateObject("Wall");
    wall->GetTransform().SetPosition({0, 1, 2});
    // The wall is centred at z 2 and 0.5 thick, so its near face stands at z 1.75, across the path
    // of a ball thrown along +z.
    wall->AddComponent<BoxCollider>()->size = {4, 4, 0.5f};
    Ball* b = a.ReadyBall(*shooter.mc);
    ASSERT_NE(b, nullptr);
    const Ref<SceneObject> ball = &b->GetObject();
    shooter.mc->Attack();
    a.Frames(30);
    EXPECT_FALSE(ball);
    // The ball is gone, yet neither counter moved: scenery ends a ball without a hit or a block.
    EXPECT_EQ(a.stats().hits + a.stats().blocks, 0);
}

// An aimed ball at the end of its arc, homing on a target that stands with its back to it.
struct Homing {
    Arena a;
    FighterRig victim;
    Ball* b = nullptr;
    Homing() {
        victim = AddFighter(a.scene(), "Victim", {.at = {0, 0, 4}});
        a.Frame();
        b = LooseBall(a, nullptr, {0, 1, 0});
        // With all axes frozen, gravity and contacts cannot shift the ball, so the movement
        // measured is its own steering.
        b->GetComponent<RigidBody>()->SetConstraints(RigidbodyConstraints::FreezeAll);
        // Points 1 unit apart along +x at ball height, the first dropped at start.
        std::vector<Vector3> arc;
        // The points lie at height 5 while the ball flies at height 1, which lets a test see that
        // their height is ignored.
        for (int k = 0; k < 4; ++k) arc.push_back({static_cast<float>(k), 5.0f, 0.0f});
        b->Aim(arc, Ref<SceneObject>(victim.object));
    }
};

TEST(Ball, TheAimedFlightKeepsItsHeightPausesAtEachPointAndHomesOnTheTarget) {
    Homing h;
    h.a.Frame(0.02f);
    EXPECT_EQ(h.b->points.size(), 3u);  // the start sample is dropped
    int pauses = 0;
    const Ref<Ball> ball = h.b;
    Vector3 before = h.b->GetTransform().Position();
    for (int i = 0; i < 200 && ball; ++i) {
        // Read before the frame, because the frame may drop the last point; the checks then still
        // cover the step that ended the path.
        const std::size_t left = ball->points.size();
        h.a.Frame(0.02f);
        if (!ball) break;
        const Vector3 now = ball->GetTransform().Position();
        if (left > 0) {
            EXPECT_FLOAT_EQ(now.y, 1.0f);  // the path phase keeps the ball's own height
            // A frame that starts with points left and ends at exactly the same position counts as
            // a pause.
            if (now == before) ++pauses;
        }
        before = now;
    }
    // One pause for each of the three points left after the start sample, at x 1, 2 and 3.
    EXPECT_EQ(pauses, 3);
    EXPECT_FALSE(ball);  // spent on the target and destroyed
    // The ball comes from z 0 while the victim stands at z 4 facing +z, so it strikes the back and
    // costs one of three points.
    EXPECT_EQ(h.victim.mc->hp, 2);
}

TEST(Ball, ABallWhoseTargetIsDestroyedStandsAfterItsPath) {
    Homing h;
    h.a.scene().Destroy(h.victim.object);
    // 60 frames of 0.02 s give 1.2 s, enough to use up the path; with no target left, the ball
    // then stays where the path ended.
    h.a.Frames(60, 0.02f);
    ASSERT_TRUE(h.b->points.empty());
    const Vector3 stood = h.b->GetTransform().Position();
    h.a.Frames(10, 0.02f);
    EXPECT_EQ(h.b->GetTransform().Position(), stood);
    EXPECT_FALSE(h.b->IsSpent());
}

}  // namespace
