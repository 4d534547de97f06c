/*
 * Follows a fighter through movement, turning, hits, death and growth, including the effects on
 * coins, end screen, health bar and camera. Duel sets up a match with the player and one opponent,
 * and KillScene adds a coin template to that opponent. Tests call Moving, DellHp or a routine
 * directly, then read the body, animator and transform. A routine runs up to its first wait as
 * soon as it is started, and the rest needs frames. Destruction and what follows from it also wait
 * for the end of a frame, so checks before and after Frame differ.
 */
#include "game/fighters/MovingControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GameTestSupport.h"
#include "MatchFixture.h"
#include "engine/anim/Animator.h"
#include "engine/physics/RigidBody.h"
#include "game/camera/CamController.h"
#include "game/fighters/AnimatorEventsController.h"
#include "game/ui/Health.h"
#include "game/ui/HealthController.h"

namespace {

using namespace gametest;
using game::AnimatorEventsController;
using game::CamController;
using game::Health;
using game::HealthController;

// Heading in degrees, measured from +z toward +x: facing +x gives 90 and facing -x gives -90.
// Facing -z may come out as 180 or -180, so compare the absolute value there.
float Yaw(const Transform& t) {
    const Vector3 f = t.Forward();
    return std::atan2(f.x, f.z) * Mathf::Rad2Deg;
}

// A fighter of the match scene: body, model with animator, and the tuning the tests need.
struct Fighter {
    // These are plain pointers that dangle once the fighter is destroyed. Tests that look at a
    // fighter after its death take a Ref beforehand.
    SceneObject* object = nullptr;
    MovingControl* mc = nullptr;
    RigidBody* body = nullptr;
    Animator* anim = nullptr;
    SceneObject* model = nullptr;
};

// Builds a fighter without a PlayerController, which counts as an opponent. MovingControl is added
// last, when the body and the child animator it refers to already exist. The tuning is set after
// that but before the next frame runs.
Fighter AddFighter(Scene& scene, const std::string& name, Vector3 at, float yaw = 0.0f) {
    Fighter f;
    f.object = scene.CreateObject(name);
    f.object->GetTransform().SetPositionAndRotation(at, Quaternion::Euler(0, yaw, 0));
    f.body = f.object->AddComponent<RigidBody>();
    // Without gravity, a vertical speed seen in a test is the one the test set or the one Moving
    // left.
    f.body->useGravity = false;
    f.model = scene.CreateObject("Model", &f.object->GetTransform());
    f.anim = f.model->AddComponent<Animator>();
    f.anim->SetController(FighterController());
    f.model->AddComponent<AnimatorEventsController>();
    f.mc = f.object->AddComponent<MovingControl>();
    f.mc->speed = 4;
    f.mc->speedRot = 10;
    f.mc->hp = 3;
    f.mc->sizeMod = 1.2f;
    return f;
}

// The match scene with the player (no body model) and one opponent at (0, 0, 5).
struct Duel {
    GameWorld world;
    TempAssets assets;
    // Held by pointer so that it can be built after the names file is written, and so that a test
    // can unload the match early with reset.
    std::unique_ptr<MatchScene> m;
    Fighter enemy;
    Duel() {
        assets.Write("text/names.txt", "A");
        m = std::make_unique<MatchScene>(MatchOptions{.maxPlayers = 2, .spawners = 2});
        enemy = AddFighter(m->scene, "Enemy", {0, 0, 5});
        // One frame lets the opponent finish its start and enter the match's list of players,
        // which later tests count.
        m->Frame(0.02f);
    }
};

TEST(MovingControl, SetUpAndStart) {
    Duel d;
    EXPECT_EQ(d.enemy.mc->_rb.Get(), d.enemy.body);
    EXPECT_EQ(d.enemy.mc->_animator.Get(), d.enemy.anim);
    EXPECT_FLOAT_EQ(d.enemy.mc->EnemyStartCd, 2.0f);
    EXPECT_TRUE(d.enemy.mc->isEnemy);
    EXPECT_FALSE(d.m->player->isEnemy);
    ASSERT_EQ(d.m->gc->players.size(), 2u);
    EXPECT_EQ(d.m->gc->players[1].Get(), d.enemy.mc);
}

// The limit applies to the length of the direction and includes 0.02 itself: (0.012, 0, 0.016) has
// length 0.02 and stands, while 0.0201 on one axis runs.
TEST(MovingControl, ADirectionOfAtMostTwoHundredthsStands) {
    struct Case {
        Vector3 dir;
        bool runs;
    };
    const Case cases[] = {
        {{0.02f, 0, 0}, false},
        {{0, 0.02f, 0}, false},
        {{0, 0, 0}, false},
        {{0.012f, 0, 0.016f}, false},  // length 0.02 over two axes
        {{0.0201f, 0, 0}, true},
        {{0, 0, -1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dir.x) + "," + std::to_string(c.dir.y) + "," + std::to_string(c.dir.z));
        Duel d;
        d.enemy.body->SetVelocity({1, 2, 3});
        // Starts from the opposite of the expected value, so the check passes only if Moving
        // writes the flag.
        d.enemy.anim->SetBool("isRunning", !c.runs);
        d.enemy.mc->Moving(c.dir);
        EXPECT_EQ(d.enemy.anim->GetBool("isRunning"), c.runs);
        // Standing clears the whole velocity, vertical part included, while running replaces only
        // the horizontal part and keeps the 2 in y.
        if (!c.runs) EXPECT_EQ(d.enemy.body->Velocity(), Vector3::Zero());
        else EXPECT_NEAR(d.enemy.body->Velocity().y, 2.0f, 1e-5f);
    }
}

TEST(MovingControl, RunsAlongItsFacingWhichSwingsTowardTheRequest) {
    Duel d;
    MovingControl& mc = *d.enemy.mc;
    mc.speedRot = 5;  // a tenth of the way per 0.02 s step
    d.enemy.body->SetVelocity({0, -1, 0});
    // Moving is called outside a frame here, so the step length it turns by has to be set by hand.
    Time::SetStepDelta(0.02f);
    mc.Moving({1, 0, 0});
    const float yaw = Yaw(mc.GetTransform());
    EXPECT_GT(yaw, 1.0f);
    // A tenth of the way from 0 to 90 degrees is about 9. The wide bounds leave the exact kind of
    // interpolation open.
    EXPECT_LT(yaw, 45.0f);
    const Vector3 f = mc.GetTransform().Forward();
    const Vector3 v = d.enemy.body->Velocity();
    // Velocity is the new facing times speed 4, not the requested direction, so a fighter that is
    // still turning runs in a curve.
    EXPECT_NEAR(v.x, f.x * 4, 1e-4f);
    EXPECT_NEAR(v.z, f.z * 4, 1e-4f);
    EXPECT_NEAR(v.y, -1.0f, 1e-5f);
    EXPECT_TRUE(d.enemy.anim->GetBool("isRunning"));
    // The requested direction's height is ignored.
    mc.speedRot = 100;
    // 100 * 0.02 is 2, more than the whole way, so a single call completes the turn.
    mc.Moving({0, 5, -1});
    EXPECT_NEAR(std::fabs(Yaw(mc.GetTransform())), 180.0f, 1e-2f);
}

TEST(MovingControl, ThePlayersStickIsMeasuredFromItsFacingAtCreation) {
    GameWorld world;
    TempAssets assets;
    assets.Write("text/names.txt", "A");
    MatchScene m;
    // A player made facing +x; pushed straight up it runs toward +x.
    Scene& s = m.scene;
    SceneObject* p = s.CreateObject("Turned");
    // The rotation must be set before the components are added, because the facing at creation is
    // what the stick is measured from.
    p->GetTransform().SetRotation(Quaternion::Euler(0, 90, 0));
    auto* mc = p->AddComponent<MovingControl>();
    auto* input = p->AddComponent<PlayerController>();
    (void)input;
    mc->speed = 3;
    mc->speedRot = 100;
    Time::SetStepDelta(0.02f);
    mc->Moving({0, 0, 1});
    EXPECT_NEAR(Yaw(p->GetTransform()), 90.0f, 1e-3f);
    // An opponent made the same way runs along the stick's own direction.
    Fighter e = AddFighter(s, "E", {3, 0, 3}, 90.0f);
    e.mc->speedRot = 100;
    e.mc->Moving({0, 0, 1});
    EXPECT_NEAR(Yaw(e.object->GetTransform()), 0.0f, 1e-3f);
}

TEST(MovingControl, UnderVetoNothingChanges) {
    Duel d;
    MovingControl& mc = *d.enemy.mc;
    mc.isVeto = true;
    d.enemy.body->SetVelocity({1, 0, 1});
    const Quaternion before = mc.GetTransform().Rotation();
    mc.Moving({0, 0, 0});
    // The first call would have stopped the body and this one would have turned it. Neither
    // happens, and the throw lock does not count down either.
    mc.Moving({1, 0, 0});
    EXPECT_EQ(d.enemy.body->Velocity(), (Vector3{1, 0, 1}));
    EXPECT_EQ(mc.GetTransform().Rotation(), before);
    EXPECT_FLOAT_EQ(mc.EnemyStartCd, 2.0f);
    mc.isVeto = false;
    Time::SetStepDelta(0.02f);
    mc.Moving({0, 0, 0});
    // Each permitted call takes one step off the lock: 2.0 - 0.02 = 1.98.
    EXPECT_FLOAT_EQ(mc.EnemyStartCd, 1.98f);
    // The player's fighter has no throw lock to count down.
    const float playerCd = d.m->player->EnemyStartCd;
    d.m->player->Moving({0, 0, 0});
    EXPECT_FLOAT_EQ(d.m->player->EnemyStartCd, playerCd);
}

TEST(MovingControl, StoppingNextToATargetInAimedModeTurnsOnce) {
    struct Case {
        const char* name;
        bool target, aimed, running, busy;
        bool turns;
    };
    // The first row meets every condition, and each later row breaks exactly one, so a failure
    // points to the condition at fault.
    const Case cases[] = {
        {"all conditions", true, true, true, false, true},
        {"no target", false, true, true, false, false},
        {"not aimed", true, false, true, false, false},
        {"already standing", true, true, false, false, false},
        {"a turn already runs", true, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Duel d;
        MovingControl& mc = *d.m->player;
        mc.speedRot = 1;  // slow: the turn lasts a while
        if (c.target) mc.target = d.enemy.mc;
        mc.typeAttack = c.aimed;
        // The player has no model in this scene: give it an animator of its own.
        mc._animator = mc.GetObject().AddComponent<Animator>();
        mc._animator->SetController(FighterController());
        mc._animator->SetBool("isRunning", c.running);
        RoutineHandle busy;
        // Stored in rot as Moving itself would do, so the busy case can check that the running
        // turn is neither replaced nor joined by another.
        if (c.busy) mc.rot = busy = mc.StartRoutine(mc.RotateTo(Ref<SceneObject>(d.enemy.object), 1.0f));
        mc.Moving({0, 0, 0});
        // A new turn means that rot is set and is not the handle put there beforehand. In the
        // other cases busy is empty, so any live handle counts as new.
        EXPECT_EQ(static_cast<bool>(mc.rot) && !(mc.rot == busy), c.turns);
        EXPECT_FALSE(mc._animator->GetBool("isRunning"));
        // Standing on starts nothing more.
        const RoutineHandle first = mc.rot;
        // The first call cleared isRunning, so this one no longer sees a change from running to
        // standing.
        mc.Moving({0, 0, 0});
        EXPECT_TRUE(mc.rot == first);
    }
}

// The turn goes on until its progress i passes t. With i at 0.3, 0.6, 0.9 and 1.2, a t of 1 takes
// four frames and a t of 0.2 takes one, so ten frames cover every case that ends. With speedRot 0
// the progress stays at 0 and the handle stays live.
TEST(MovingControl, RotateToTurnsTheBoundedFractionOfTheWay) {
    struct Case {
        const char* name;
        float t;
        int speedRot;
        float expectedYaw;  // toward a target at +x, from facing +z
        bool ends;
    };
    // speedRot 5 at 0.05 s frames: i grows by 0.3 a frame (5 * 1.2 * 0.05).
    const Case cases[] = {
        {"t of 0 ends at once without turning", 0.0f, 5, 0.0f, true},
        {"negative t too", -1.0f, 5, 0.0f, true},
        {"t of 1 ends facing the target", 1.0f, 5, 90.0f, true},
        {"t of 0.2 stops after the first frame past it", 0.2f, 5, -1.0f, true},
        {"speedRot 0 never ends", 1.0f, 0, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Duel d;
        MovingControl& mc = *d.enemy.mc;
        mc.speedRot = c.speedRot;
        mc.GetTransform().SetRotation(Quaternion::Identity());
        d.m->Frame(0.05f);  // the routine's first step runs now, with this frame's duration
        SceneObject* mark = d.m->scene.CreateObject("Mark");
        // Placed relative to the fighter, so the direction to it is exactly +x wherever the
        // fighter stands.
        mark->GetTransform().SetPosition(mc.GetTransform().Position() + Vector3{10, 0, 0});
        mc.rot = mc.StartRoutine(mc.RotateTo(Ref<SceneObject>(mark), c.t));
        for (int i = 0; i < 10; ++i) d.m->Frame(0.05f);
        EXPECT_EQ(static_cast<bool>(mc.rot), !c.ends);
        const float yaw = Yaw(mc.GetTransform());
        // A negative expectedYaw marks the row whose result is computed below instead of being
        // given in the table.
        if (c.expectedYaw >= 0.0f) {
            EXPECT_NEAR(yaw, c.expectedYaw, 1e-2f);
        } else {
            // Fraction 0.3 of an nlerp from 0 to 90 degrees.
            const Quaternion q = Quaternion::Lerp(Quaternion::Identity(), Quaternion::Euler(0, 90, 0), 0.3f);
            // The nlerp gives about 26.2 degrees, not the 27 of an even turn, so the expected
            // value is built with the same Lerp.
            EXPECT_NEAR(yaw, std::atan2((q * Vector3::Forward()).x, (q * Vector3::Forward()).z) * Mathf::Rad2Deg,
                        1e-2f);
            EXPECT_GT(yaw, 20.0f);
            EXPECT_LT(yaw, 35.0f);
        }
    }
}

// Turning from +z to +x around +y is positive, and flipping the normal flips the sign. Length
// plays no part, exact opposites give +180, and a zero vector gives 0.
TEST(MovingControl, SignedAngleBetween) {
    struct Case {
        Vector3 a, b, n;
        float degrees;
    };
    const Case cases[] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 90.0f},
        {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}, -90.0f},
        {{0, 0, 1}, {0, 0, -1}, {0, 1, 0}, 180.0f},
        {{0, 0, 1}, {0, 0, 5}, {0, 1, 0}, 0.0f},
        {{0, 0, 1}, {1, 0, 1}, {0, 1, 0}, 45.0f},
        {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}, -90.0f},
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.0f},
        {{0, 0, 1}, {1, 0, -1}, {0, 1, 0}, 135.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(MovingControl::SignedAngleBetween(c.a, c.b, c.n), c.degrees, 1e-3f);
}

// Counts whole lines that match exactly; a line that merely contains the text does not count.
int Count(const std::vector<std::string>& lines, const std::string& line) {
    int n = 0;
    for (const auto& l : lines) n += l == line;
    return n;
}

// Only the opponent gets a coin template here. The template captures this, so the fixture must not
// move while it can still be run.
struct KillScene : Duel {
    int coinsMade = 0;
    KillScene() {
        enemy.mc->coin = MakeTemplate("Coin", [this](Scene& s) {
            ++coinsMade;
            return s.CreateObject("Coin");
        });
    }
};

TEST(MovingControl, TheLastPointKillsDropsCoinsAndGrowsTheAttacker) {
    KillScene k;
    LogCapture log;
    MovingControl& victim = *k.enemy.mc;
    victim.hp = 2;
    // Takes hp from 2 to 1, which must neither drop coins nor destroy the fighter.
    victim.DellHp(k.m->player);
    EXPECT_EQ(victim.hp, 1);
    EXPECT_EQ(k.coinsMade, 0);
    Ref<SceneObject> alive(&victim.GetObject());
    k.m->Frame(0.02f);
    EXPECT_TRUE(alive);

    // Read before the killing hit, since the victim is gone after the next frame and the coins are
    // measured from this point.
    const Vector3 at = victim.GetTransform().Position();
    const Vector3 scale0 = k.m->player->GetTransform().LocalScale();
    // Growth follows the attacker's own sizeMod, not the victim's.
    k.m->player->sizeMod = 1.5f;
    victim.DellHp(k.m->player);
    EXPECT_EQ(Count(log.Debug(), "нет хп"), 1);
    // The number of coins varies from 5 to 9, so later checks compare with coinsMade instead of a
    // fixed number.
    EXPECT_GE(k.coinsMade, 5);
    EXPECT_LE(k.coinsMade, 9);
    std::vector<SceneObject*> coins;
    for (SceneObject* r : k.m->scene.Roots())
        if (r->Name() == "Coin") coins.push_back(r);
    ASSERT_EQ(static_cast<int>(coins.size()), k.coinsMade);
    for (SceneObject* c : coins) {
        const Vector3 d = c->GetTransform().Position() - at;
        EXPECT_NEAR(d.y, 1.0f, 1e-5f);
        EXPECT_LE(std::fabs(d.x), 0.5f);
        EXPECT_LE(std::fabs(d.z), 0.5f);
    }
    // The killed fighter stays in the scene until this frame ends, and only then leaves the list
    // of players.
    k.m->Frame(0.02f);
    EXPECT_FALSE(alive);
    ASSERT_EQ(k.m->gc->players.size(), 1u);
    // The attacker grows over a second, ending a little short of sizeMod.
    for (int i = 0; i < 60; ++i) k.m->Frame(0.02f);
    const Vector3 grown = k.m->player->GetTransform().LocalScale();
    EXPECT_GT(grown.x, scale0.x * 1.45f);
    EXPECT_LT(grown.x, scale0.x * 1.5f);
}

TEST(MovingControl, AHitOnAFighterAlreadyDownRepeatsTheDeath) {
    KillScene k;
    LogCapture log;
    MovingControl& victim = *k.enemy.mc;
    victim.hp = 1;
    k.m->player->sizeMod = 2.0f;
    victim.DellHp(k.m->player);
    const int firstCoins = k.coinsMade;
    // The victim still exists because no frame has run since the first hit. Its hp goes from 1 to
    // 0 and then to -1, and the second hit drops another batch of coins.
    victim.DellHp(k.m->player);
    EXPECT_EQ(victim.hp, -1);
    EXPECT_EQ(Count(log.Debug(), "нет хп"), 2);
    EXPECT_GE(k.coinsMade - firstCoins, 5);
    for (int i = 0; i < 80; ++i) k.m->Frame(0.02f);
    // Two growths started in the same frame both end near 2x: each starts from the same scale.
    EXPECT_GT(k.m->player->GetTransform().LocalScale().x, 1.9f);
}

TEST(MovingControl, ThePlayersFighterDropsNoCoinsAndAMissingAttackerDoesNotGrow) {
    KillScene k;
    // With a template in place, the lack of coins must come from this being the player's fighter,
    // not from an empty slot.
    k.m->player->coin = k.enemy.mc->coin;
    k.m->player->hp = 1;
    const Vector3 scale0 = k.enemy.object->GetTransform().LocalScale();
    k.m->player->DellHp(nullptr);
    EXPECT_EQ(k.coinsMade, 0);
    // 1.6 s is longer than a growth takes, so any growth started by mistake would show in the
    // scale.
    for (int i = 0; i < 80; ++i) k.m->Frame(0.02f);
    EXPECT_EQ(k.enemy.object->GetTransform().LocalScale(), scale0);
}

TEST(MovingControl, AKillByABallWhoseThrowerIsGoneStillKillsButGrowsNobody) {
    KillScene k;
    LogCapture log;
    Fighter thrower = AddFighter(k.m->scene, "Thrower", {5, 0, 5});
    k.m->Frame(0.02f);
    // A Ref turns empty when its object is destroyed, which is the state a ball's thrower is in if
    // it dies before the ball lands.
    const Ref<MovingControl> attacker(thrower.mc);
    k.m->scene.Destroy(thrower.object);
    k.m->Frame(0.02f);
    ASSERT_FALSE(attacker);
    const Vector3 playerScale = k.m->player->GetTransform().LocalScale();
    Ref<SceneObject> victim(k.enemy.object);
    k.enemy.mc->hp = 1;
    k.enemy.mc->DellHp(attacker);
    EXPECT_EQ(Count(log.Debug(), "нет хп"), 1);
    EXPECT_GE(k.coinsMade, 5);
    for (int i = 0; i < 80; ++i) k.m->Frame(0.02f);
    EXPECT_FALSE(victim);
    EXPECT_EQ(k.m->player->GetTransform().LocalScale(), playerScale);
}

TEST(MovingControl, ThePlayersDeathOpensTheEndScreenAtOnce) {
    KillScene k;
    // A second opponent: two fighters remain after the player is gone.
    Fighter other = AddFighter(k.m->scene, "Other", {5, 0, 5});
    k.m->Frame(0.02f);
    ASSERT_EQ(k.m->gc->players.size(), 3u);
    k.m->player->hp = 1;
    k.m->player->DellHp(k.enemy.mc);
    // The hit alone does not open the screen; that comes with the destruction at the end of the
    // frame.
    EXPECT_FALSE(k.m->hud->EndScreen->ActiveSelf());
    k.m->Frame(0.02f);
    EXPECT_TRUE(k.m->hud->EndScreen->ActiveSelf());
    EXPECT_EQ(k.m->gc->players.size(), 2u);
    (void)other;
}

TEST(MovingControl, AnOpponentsDeathOpensTheEndScreenOnlyForTheLastTwo) {
    KillScene k;
    Fighter other = AddFighter(k.m->scene, "Other", {5, 0, 5});
    k.m->Frame(0.02f);
    other.mc->hp = 1;
    other.mc->DellHp(nullptr);
    // The player and one opponent remain, so the match goes on. The next death leaves the player
    // alone and opens the screen.
    k.m->Frame(0.02f);
    EXPECT_FALSE(k.m->hud->EndScreen->ActiveSelf());
    k.enemy.mc->hp = 1;
    k.enemy.mc->DellHp(nullptr);
    k.m->Frame(0.02f);
    EXPECT_TRUE(k.m->hud->EndScreen->ActiveSelf());
    ASSERT_EQ(k.m->gc->players.size(), 1u);
    EXPECT_EQ(k.m->gc->players[0].Get(), k.m->player);
}

TEST(MovingControl, TheBodyModelOutlivesTheFighterAndTheBarGoes) {
    KillScene k;
    auto* hc = k.enemy.object->AddComponent<HealthController>();
    SceneObject* bar = k.m->scene.CreateObject("Bar");
    hc->_health = bar->AddComponent<Health>();
    Ref<SceneObject> barRef(bar), model(k.enemy.model);
    // Moves the fighter so that the model's world position differs from its local one. A detach
    // that kept only the local position would then fail the last check.
    k.enemy.object->GetTransform().SetPosition({2, 0, 7});
    const Vector3 modelAt = k.enemy.model->GetTransform().Position();
    k.enemy.mc->hp = 1;
    k.enemy.mc->DellHp(nullptr);
    // The body leaves in the destruction handling at the end of the frame, not at the hit.
    EXPECT_EQ(k.enemy.model->GetTransform().Parent(), &k.enemy.object->GetTransform());
    k.m->Frame(0.02f);
    EXPECT_FALSE(barRef);
    ASSERT_TRUE(model);
    EXPECT_EQ(k.enemy.model->GetTransform().Parent(), nullptr);
    EXPECT_EQ(k.enemy.model->GetTransform().Position(), modelAt);
}

// The bar goes whichever of the fighter's components the engine destroys first: here the health
// controller sits before the fighter component, so its own destruction comes first.
TEST(MovingControl, TheBarGoesEvenWhenTheHealthControllerIsDestroyedFirst) {
    Duel d;
    SceneObject* fighter = d.m->scene.CreateObject("Fighter");
    auto* hc = fighter->AddComponent<HealthController>();
    auto* mc = fighter->AddComponent<MovingControl>();
    mc->hp = 1;
    SceneObject* bar = d.m->scene.CreateObject("Bar");
    hc->_health = bar->AddComponent<Health>();
    Ref<SceneObject> barRef(bar);
    d.m->Frame(0.02f);
    mc->DellHp(nullptr);
    d.m->Frame(0.02f);
    EXPECT_FALSE(barRef);
}

TEST(MovingControl, UnloadingTheLevelIsNoDeath) {
    KillScene k;
    SceneObject* end = k.m->hud->EndScreen.Get();
    bool opened = false;
    // Reports when the end screen's object is brought to life. The flag is set only after the
    // component is added, so a creation at that moment would go unrecorded and only a later
    // opening counts.
    struct Watch : Component {
        bool* flag = nullptr;
        void OnCreate() override {
            if (flag) *flag = true;
        }
    };
    auto* w = end->AddComponent<Watch>();
    w->flag = &opened;
    // Destroys the scene with its living fighters and without a frame. Their removal must not be
    // taken for deaths that end the match.
    k.m.reset();
    EXPECT_FALSE(opened);
}

TEST(MovingControl, OnDieAndDelayHoldMovementForTheirWindows) {
    Duel d;
    MovingControl& mc = *d.enemy.mc;
    d.enemy.body->SetVelocity({3, 0, 0});
    mc.StartRoutine(mc.OnDie());
    // No frame has run yet: the veto and the die flag are set in the part of the routine before
    // its first wait.
    EXPECT_TRUE(mc.isVeto);
    EXPECT_TRUE(d.enemy.anim->GetBool("die"));
    for (int i = 0; i < 5; ++i) d.m->Frame(0.05f);  // 0.25 s
    EXPECT_EQ(d.enemy.body->Velocity(), Vector3::Zero());
    EXPECT_TRUE(mc.isVeto);
    // The hold still stands at 0.25 s and is over by 0.5 s, when movement is allowed again and die
    // is cleared.
    for (int i = 0; i < 5; ++i) d.m->Frame(0.05f);
    EXPECT_FALSE(mc.isVeto);
    EXPECT_FALSE(d.enemy.anim->GetBool("die"));

    // Turned on first, so that the check after the start shows Delay clearing it. When the wait is
    // over, both run and push are on.
    d.enemy.anim->SetBool("run", true);
    mc.StartRoutine(mc.Delay(0.3f));
    EXPECT_TRUE(mc.isVeto);
    EXPECT_FALSE(d.enemy.anim->GetBool("run"));
    EXPECT_FALSE(d.enemy.anim->GetBool("push"));
    for (int i = 0; i < 6; ++i) d.m->Frame(0.05f);
    EXPECT_FALSE(mc.isVeto);
    EXPECT_TRUE(d.enemy.anim->GetBool("run"));
    EXPECT_TRUE(d.enemy.anim->GetBool("push"));
}

// Both fighters run the same growth routine, each for 2.4 s of frames. The opponent goes first, so
// camDist must still be exactly 1 before the player's growth moves it toward maxCamMod, ending a
// little short of 1.5.
TEST(MovingControl, ThePlayersGrowthPullsTheCameraBackAnOpponentsDoesNot) {
    Duel d;
    SceneObject* camObject = d.m->scene.CreateObject("Camera");
    camObject->GetTransform().SetPosition({0, 10, -10});
    auto* cam = camObject->AddComponent<CamController>();
    cam->maxCamDist = 3.0f;
    cam->maxCamMod = 1.5f;
    d.m->Frame(0.02f);
    d.enemy.mc->StartRoutine(d.enemy.mc->NewSize());
    for (int i = 0; i < 120; ++i) d.m->Frame(0.02f);
    EXPECT_EQ(cam->camDist, 1.0f);
    d.m->player->StartRoutine(d.m->player->NewSize());
    for (int i = 0; i < 120; ++i) d.m->Frame(0.02f);
    EXPECT_GT(cam->camDist, 1.4f);
    EXPECT_LT(cam->camDist, 1.5f);
}

}  // namespace
