/*
 * Drives the opponent AI through small matches built in code and checks how it picks a victim,
 * plans and follows a route, throws, and recovers when stuck or off the mesh. Hunt builds the
 * floor and walls, Add places bots, and Begin runs the first frame, which bakes the mesh and must
 * come before any planning. Until StartMatch the AI idles in frames, so a test can set its state
 * by hand and call Search, Moving, ToGo or Fix for a single step. RandomScript supplies the draws
 * that decide a branch, and LogCapture shows which branch was taken.
 */
#include "game/fighters/Enemy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "GameTestSupport.h"
#include "MatchFixture.h"
#include "engine/anim/Animator.h"
#include "engine/nav/NavMeshSurface.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"

namespace {

using namespace gametest;
using game::Enemy;
using game::EnemyMod;

// An opponent as the template makes it: body, model with animator, fighter and bot.
struct Bot {
    // These are plain pointers into the scene, so a Bot is usable only while its object lives.
    // Copying a Bot copies the pointers, not the fighter.
    SceneObject* object = nullptr;
    MovingControl* mc = nullptr;
    Enemy* ai = nullptr;
    Animator* anim = nullptr;
    RigidBody* body = nullptr;
    Vector3 Position() const { return object->GetTransform().Position(); }
};

// The match scene on a 40 x 40 floor (top at y = 0) with its navigation mesh, and a closed 4 x 4
// room round (15, 0, 15) that no route can enter. The player's fighter stands far off unless a
// test moves it.
struct Hunt {
    // Members are destroyed in reverse order, so the match scene goes before the assets and the
    // world it was built in.
    GameWorld world;
    TempAssets assets;
    std::unique_ptr<MatchScene> m;
    std::deque<Bot> bots;  // stable addresses: tests keep references

    explicit Hunt(std::vector<EnemyMod> mods = {}) {
        assets.Write("text/names.txt", "A");
        m = std::make_unique<MatchScene>(MatchOptions{.maxPlayers = 4, .spawners = 0});
        // The records must be in place before Begin, because each bot takes its record in its
        // start step.
        m->gc->eMod = std::move(mods);
        Box({0, -0.5f, 0}, {40, 1, 40});
        // Each wall is 0.4 thick with its centre 2.2 from the middle of the room, so its inner
        // face lies at 2.0: 12.8 + 0.2 = 13 and 17.2 - 0.2 = 17. The length of 4.4 makes
        // neighbouring walls overlap at the corners, which leaves no gap for a route.
        Box({15, 1, 12.8f}, {4.4f, 2, 0.4f});
        Box({15, 1, 17.2f}, {4.4f, 2, 0.4f});
        Box({12.8f, 1, 15}, {0.4f, 2, 4.4f});
        Box({17.2f, 1, 15}, {0.4f, 2, 4.4f});
        m->scene.CreateObject("Navigation")->AddComponent<NavMeshSurface>();
        Place(&m->player->GetObject(), {-18, 0, -18});
    }

    void Box(Vector3 center, Vector3 size) {
        SceneObject* o = m->scene.CreateObject("Box");
        o->GetTransform().SetPosition(center);
        auto* b = o->AddComponent<BoxCollider>();
        b->size = size;
        // This flag brings the box into the mesh. The obstacle in the held-up test leaves it
        // unset, which is how a wall can stand on a route without the planner knowing.
        b->navigationStatic = true;
    }

    static void Place(SceneObject* o, Vector3 at) { o->GetTransform().SetPosition(at); }

    Bot& Add(const std::string& name, Vector3 at) {
        Bot b;
        b.object = m->scene.CreateObject(name);
        b.object->GetTransform().SetPosition(at);
        b.body = b.object->AddComponent<RigidBody>();
        // Add gives the bot no collider to stand on, so gravity would pull it through the floor.
        // The test that needs a solid body adds a capsule and turns gravity back on.
        b.body->useGravity = false;
        SceneObject* model = m->scene.CreateObject("Model", &b.object->GetTransform());
        b.anim = model->AddComponent<Animator>();
        b.anim->SetController(FighterController());
        b.mc = b.object->AddComponent<MovingControl>();
        b.mc->speed = 4;
        b.mc->speedRot = 10;
        b.mc->hp = 3;
        b.ai = b.object->AddComponent<Enemy>();
        bots.push_back(b);
        return bots.back();
    }

    // One frame: the mesh bakes and every fighter and bot takes its start step.
    void Begin() { m->Frame(0.02f); }
    void StartMatch() { m->gc->isStart = true; }
};

// A bot that holds a ball with its throw lock run out: an attack decision really throws.
void Armed(Bot& b, SceneObject* ball) {
    b.mc->ball = ball;
    // A negative lock has run out. Both the ball and the lock matter: if either is missing, the
    // attempt ends in its first step, as a test below shows.
    b.mc->EnemyStartCd = -1.0f;
}

// Whole lines are compared, so "1" is not found inside a longer message. The AI logs "1" when a
// search finds nobody in range, "2" when the first draw makes it wander, and "3" when a
// destination cannot be planned to.
bool Logged(const LogCapture& log, const std::string& line) {
    for (const std::string& l : log.Debug())
        if (l == line) return true;
    return false;
}

TEST(Enemy, EachOpponentTakesTheNextTuningRecordUntilTheListRunsOut) {
    // Two records for three bots: A and B take them in the order they were added, and C finds the
    // list empty and keeps its own values.
    Hunt h({{.dist = 11, .minAttackDist = 5, .randomValue = 0.25f},
            {.dist = 12, .minAttackDist = 6, .randomValue = 0.75f}});
    Bot& a = h.Add("A", {0, 0, 0});
    Bot& b = h.Add("B", {5, 0, 0});
    Bot& c = h.Add("C", {10, 0, 0});
    // C's template values.
    c.ai->dist = 33;
    c.ai->minDist = 7;
    h.Begin();
    EXPECT_EQ(a.ai->_movingControl.Get(), a.mc);
    EXPECT_FLOAT_EQ(a.ai->dist, 11);
    EXPECT_FLOAT_EQ(a.ai->minDist, 5);
    EXPECT_FLOAT_EQ(a.ai->randValue, 0.25f);
    EXPECT_FLOAT_EQ(b.ai->dist, 12);
    EXPECT_FLOAT_EQ(b.ai->minDist, 6);
    EXPECT_FLOAT_EQ(b.ai->randValue, 0.75f);
    EXPECT_FLOAT_EQ(c.ai->dist, 33);
    EXPECT_FLOAT_EQ(c.ai->minDist, 7);
    // The test never sets this one, so 0.4 is what Enemy has when no record reaches it.
    EXPECT_FLOAT_EQ(c.ai->randValue, 0.4f);
    // A record is removed when it is taken, so two bots never share one.
    EXPECT_TRUE(h.m->gc->eMod.empty());
    for (const Bot& bot : h.bots) {
        EXPECT_TRUE(bot.anim->GetBool("isEnemy"));
        EXPECT_EQ(bot.ai->state, Enemy::State::search);
    }
}

TEST(Enemy, BeforeTheMatchStartsNothingMovesAndNothingIsDrawn) {
    Hunt h;
    Bot& a = h.Add("A", {0, 0, 0});
    h.Add("B", {3, 0, 0});
    h.Begin();
    // Every fighter prepares its first ball before the start, and an opponent's hand waits a
    // random moment once the ball is grown: let that finish, so what is counted below is the AI's.
    for (int i = 0; i < 150; ++i) h.m->Frame(0.02f);
    LogCapture log;
    Random::SetSeed(77);
    for (int i = 0; i < 30; ++i) h.m->Frame(0.02f);
    EXPECT_EQ(a.Position(), Vector3::Zero());
    EXPECT_EQ(a.ai->state, Enemy::State::search);
    EXPECT_TRUE(a.ai->points.empty());
    EXPECT_TRUE(log.Debug().empty());
    // If nothing was drawn during those 30 frames, this is still the first number after seed 77,
    // and seeding again must give the same one. A single draw by a bot would have moved the
    // sequence on.
    const std::uint32_t next = Random::Next();
    Random::SetSeed(77);
    EXPECT_EQ(Random::Next(), next) << "the bots drew random numbers before the start";

    // The first step after the start plans a route.
    h.StartMatch();
    h.m->Frame(0.02f);
    EXPECT_EQ(a.ai->state, Enemy::State::moving);
    EXPECT_FALSE(a.ai->points.empty());
}

TEST(Enemy, SearchChasesTheNearestStrictlyWithinItsDistanceFirstJoinedOnTies) {
    struct Case {
        const char* name;
        Vector3 player, other;
        float dist;
        int chased;  // 0 the player, 1 the other bot, -1 none
    };
    // The range test is strict and three-dimensional. In "height counts" the player is sqrt(8 * 8
    // + 6 * 6) = 10 away, which equals dist and is refused, although the flat distance is only 6.
    // An other bot at x = 20 is out of range, leaving the player as the one candidate.
    const Case cases[] = {
        {"exactly at dist", {0, 0, -10}, {20, 0, 0}, 10, -1},
        {"just inside", {0, 0, -9.99f}, {20, 0, 0}, 10, 0},
        {"height counts", {0, 8, -6}, {20, 0, 0}, 10, -1},
        {"equal distances: the earlier in the roster", {-3, 0, 0}, {3, 0, 0}, 10, 0},
        {"the nearer, though later", {-3, 0, 0}, {2.9f, 0, 0}, 10, 1},
        {"nobody in range", {-18, 0, -18}, {18, 0, -18}, 10, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hunt h;
        Bot& e = h.Add("E", {0, 0, 0});
        Bot& o = h.Add("O", c.other);
        Hunt::Place(&h.m->player->GetObject(), c.player);
        h.Begin();
        e.ai->dist = c.dist;
        e.ai->randValue = 0.4f;
        LogCapture log;
        {
            // 0.9 lies above both thresholds, 0.4 for the first draw and 0.2 for the second, so
            // neither sends the bot wandering before it looks for a victim.
            RandomScript draws{0.9f, 0.9f};  // no wandering
            e.ai->Search();
        }
        SceneObject* expected = c.chased == 0   ? &h.m->player->GetObject()
                                : c.chased == 1 ? o.object
                                                : nullptr;
        EXPECT_EQ(e.ai->target.Get(), expected);
        // The index counts places in the roster: the player's fighter is 0, the searching bot E is
        // 1, and O is 2. That is why a case marked 1 expects 2 here.
        EXPECT_EQ(e.ai->ChasedIndex(), c.chased == 0 ? 0 : c.chased == 1 ? 2 : -1);
        EXPECT_EQ(Logged(log, "1"), c.chased < 0);
        // A chase or a wander: either way there is a route now.
        EXPECT_EQ(e.ai->state, Enemy::State::moving);
        if (expected) {
            // targetPos is the victim's exact position, while the route ends at a point on the
            // mesh, so the last corner is only required to be close.
            EXPECT_EQ(e.ai->targetPos, c.chased == 0 ? c.player : c.other);
            EXPECT_LT(Vector3::Distance(e.ai->points.back(), e.ai->targetPos), 0.5f);
        }
    }
}

TEST(Enemy, SearchDrawsEqualToTheirThresholdWander) {
    struct Case {
        const char* name;
        float r1, r2;
        bool chases;
        bool logsTwo;
    };
    const float randValue = 0.35f;
    // A draw equal to its threshold wanders. nextafter gives the very next float above it, so each
    // pair of cases pins the comparison down with no value left in between.
    const Case cases[] = {
        {"r1 equal to randValue", randValue, 0.9f, false, true},
        {"r1 just above randValue", std::nextafter(randValue, 1.0f), 0.9f, true, false},
        {"r2 equal to 0.2", 0.9f, 0.2f, false, false},
        {"r2 just above 0.2", 0.9f, std::nextafter(0.2f, 1.0f), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hunt h;
        Bot& e = h.Add("E", {0, 0, 0});
        Hunt::Place(&h.m->player->GetObject(), {0, 0, 6});
        h.Begin();
        e.ai->randValue = randValue;
        LogCapture log;
        {
            RandomScript draws{c.r1, c.r2};
            e.ai->Search();
            // A wander on r1 looks at nobody and draws no r2: its next draw is the wander's own.
            if (c.logsTwo) {
                EXPECT_EQ(draws.Left(), 0u);
            }
        }
        EXPECT_EQ(e.ai->target.Get() != nullptr, c.chases);
        // A wander caused by r2 logs no "2", so the empty target above is what tells it from a
        // chase.
        EXPECT_EQ(Logged(log, "2"), c.logsTwo);
        EXPECT_EQ(e.ai->state, Enemy::State::moving);
    }
}

TEST(Enemy, TheAttackDecisionNeedsAFighterStrictlyInsideMinDistButBeyondTwoAndAHalf) {
    struct Case {
        const char* name;
        float victimAt;  // distance along +x
        float r3;
        bool turning, throwing;
        bool attacks, wanders, draws;
    };
    // With minDist 8 the decision is open for 2.5 < distance < 8, both ends excluded. Only then is
    // r3 drawn: 0.1 or less wanders, more attacks. A distance outside that band, or a turn or
    // throw already running, leaves the number undrawn.
    const Case cases[] = {
        {"well inside", 6, 0.5f, false, false, true, false, true},
        {"exactly at minDist", 8, 0.5f, false, false, false, false, false},
        {"just inside minDist", 7.99f, 0.5f, false, false, true, false, true},
        {"exactly at the guard", 2.5f, 0.5f, false, false, false, false, false},
        {"just beyond the guard", 2.51f, 0.5f, false, false, true, false, true},
        {"r3 equal to 0.1", 6, 0.1f, false, false, false, true, true},
        {"r3 just above 0.1", 6, std::nextafter(0.1f, 1.0f), false, false, true, false, true},
        {"a turn runs", 6, 0.5f, true, false, false, false, false},
        {"a throw runs", 6, 0.5f, false, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hunt h;
        Bot& e = h.Add("E", {0, 0, 0});
        Bot& v = h.Add("V", {c.victimAt, 0, 0});
        h.Begin();
        SceneObject* ball = h.m->scene.CreateObject("Ball");
        Armed(e, ball);
        e.ai->minDist = 8;
        e.ai->state = Enemy::State::moving;
        e.ai->points = {{0, 0, -10}};
        // A chase is set up by hand so that a wander shows: it clears this target, while an attack
        // or plain steering leaves it.
        e.ai->target = &h.m->player->GetObject();
        // A turn routine fills either slot. In the attack slot it counts as a throw in progress,
        // which shows that Moving goes by the slot being taken.
        RoutineHandle busy;
        if (c.turning)
            e.mc->rot = busy =
                e.mc->StartRoutine(e.mc->RotateTo(Ref<SceneObject>(v.object), 50.0f));
        if (c.throwing)
            e.mc->attack = busy =
                e.mc->StartRoutine(e.mc->RotateTo(Ref<SceneObject>(v.object), 50.0f));
        // Moving is called here outside a frame, so the step length it works with has to be set by
        // hand.
        Time::SetStepDelta(0.02f);
        RandomScript draws{c.r3};
        e.ai->Moving();
        // The script doubles as a counter: one number left means that Moving never reached the
        // decision.
        EXPECT_EQ(draws.Left(), c.draws ? 0u : 1u);
        if (c.turning || c.throwing) {
            EXPECT_TRUE(busy.IsRunning());
            // The checks below would read the slot this test filled itself, so the busy cases end
            // here.
            continue;
        }
        EXPECT_EQ(static_cast<bool>(e.mc->attack), c.attacks);
        EXPECT_EQ(e.mc->isVeto, c.attacks);
        EXPECT_EQ(e.anim->GetBool("isBall"), c.attacks);
        // A wander gives up the chase.
        EXPECT_EQ(e.ai->target.Get() == nullptr, c.wanders);
    }
}

TEST(Enemy, AnAttemptWithoutABallOrUnderTheThrowLockEndsAtOnce) {
    struct Case {
        const char* name;
        bool ball;
        float lock;
    };
    const Case cases[] = {{"no ball", false, -1}, {"lock not run out", true, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hunt h;
        Bot& e = h.Add("E", {0, 0, 0});
        h.Add("V", {5, 0, 0});
        h.Begin();
        if (c.ball) e.mc->ball = h.m->scene.CreateObject("Ball");
        e.mc->EnemyStartCd = c.lock;
        e.ai->state = Enemy::State::moving;
        e.ai->points = {{0, 0, -10}};
        Time::SetStepDelta(0.02f);
        {
            RandomScript draws{0.5f};
            e.ai->Moving();
        }
        // 0.5 is above 0.1, so an attack was chosen, yet the attempt ended within the call. The
        // hold must not stay set, because a held fighter ignores its steering and would stand
        // still.
        EXPECT_FALSE(e.mc->attack);
        EXPECT_FALSE(e.mc->isVeto);
        EXPECT_FALSE(e.anim->GetBool("isBall"));
        // The routine itself, started as is, ends in its first step and leaves the slot empty.
        e.mc->attack = e.mc->StartRoutine(e.mc->AttackEnemy(Ref<SceneObject>(h.bots[1].object)));
        EXPECT_FALSE(e.mc->attack);
        EXPECT_FALSE(e.mc->isVeto);
        // The decision comes again on the next step, and the steering went on: the lock counted
        // down.
        RandomScript again{0.5f};
        e.ai->Moving();
        EXPECT_EQ(again.Left(), 0u);
        EXPECT_LT(e.mc->EnemyStartCd, c.lock);
    }
}

TEST(Enemy, AThrowStopsTheFighterTurnsItToTheVictimAndLetsItGo) {
    Hunt h;
    Bot& e = h.Add("E", {0, 0, 0});
    Bot& v = h.Add("V", {6, 0, 0});
    h.Begin();
    Armed(e, h.m->scene.CreateObject("Ball"));
    // The body moves and the run animation plays beforehand, so that the stop made by the throw
    // can be seen.
    e.body->SetVelocity({0, 0, 3});
    e.anim->SetBool("isRunning", true);
    e.mc->StartAttackEnemy(Ref<SceneObject>(v.object));
    ASSERT_TRUE(e.mc->attack);
    EXPECT_TRUE(e.mc->isVeto);
    EXPECT_TRUE(e.anim->GetBool("isBall"));
    EXPECT_FALSE(e.anim->GetBool("isRunning"));
    EXPECT_EQ(e.body->Velocity(), Vector3::Zero());
    // Held: the AI's steering is ignored meanwhile.
    const float lock = e.mc->EnemyStartCd;
    Time::SetStepDelta(0.02f);
    e.mc->Moving({0, 0, 1});
    EXPECT_EQ(e.mc->EnemyStartCd, lock);
    // Let go between 0.3 and 0.6 s after the frame that follows, facing the victim.
    int frames = 0;
    // The cap of 100 frames turns a throw that never ends into a failed check instead of an
    // endless loop.
    while (e.mc->attack && frames < 100) {
        h.m->Frame(0.02f);
        ++frames;
    }
    // At 0.02 s a frame, 0.3 s is 15 frames and 0.6 s is 30. The 1 is the frame before the wait
    // begins, and the upper bound leaves one frame of room.
    EXPECT_GE(frames, 1 + 15);
    EXPECT_LE(frames, 1 + 31);
    EXPECT_FALSE(e.mc->isVeto);
    const Vector3 f = e.object->GetTransform().Forward();
    EXPECT_NEAR(f.x, 1.0f, 1e-3f);
    EXPECT_FALSE(e.mc->rot);
}

TEST(Enemy, ACornerNearerThanFourTenthsIsRemovedAndAnEmptyRouteSearchesAgain) {
    struct Case {
        const char* name;
        Vector3 corner;
        bool removed;
    };
    // The distance to a corner includes height: the third one is sqrt(0.3 * 0.3 + 0.25 * 0.25),
    // about 0.39, and is removed, although it is only 0.25 ahead on the ground. Exactly 0.4 is not
    // near enough.
    const Case cases[] = {
        {"0.39 ahead", {0, 0, 0.39f}, true},
        {"exactly 0.4", {0, 0, 0.4f}, false},
        {"0.39 up and ahead", {0, 0.3f, 0.25f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hunt h;
        Bot& e = h.Add("E", {0, 0, 0});
        h.Begin();
        // No distance is below 0, so this switches the attack decision off and leaves the steering
        // alone.
        e.ai->minDist = 0;
        e.ai->state = Enemy::State::moving;
        e.ai->points = {c.corner, {0, 0, 8}};
        Time::SetStepDelta(0.02f);
        e.ai->Moving();
        ASSERT_EQ(e.ai->points.size(), c.removed ? 1u : 2u);
        EXPECT_EQ(e.ai->points.back(), (Vector3{0, 0, 8}));
        // It runs toward the corner it was given.
        EXPECT_GT(e.body->Velocity().z, 0.0f);
    }
    Hunt h;
    Bot& e = h.Add("E", {0, 0, 0});
    h.Begin();
    e.ai->minDist = 0;
    e.ai->state = Enemy::State::moving;
    e.ai->points = {{0, 0, 0.1f}};
    Time::SetStepDelta(0.02f);
    e.ai->Moving();
    EXPECT_TRUE(e.ai->points.empty());
    // Removing the last corner does not change the state in the same step. The next call finds the
    // route empty and goes back to searching.
    EXPECT_EQ(e.ai->state, Enemy::State::moving);
    e.ai->Moving();
    EXPECT_EQ(e.ai->state, Enemy::State::search);
}

TEST(Enemy, AFighterNearerThanFourTenthsSendsItElsewhere) {
    struct Case {
        const char* name;
        float gap;
        bool wanders;
    };
    const Case cases[] = {{"0.39 apart", 0.39f, true}, {"0.4 apart", 0.4f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hunt h;
        Bot& e = h.Add("E", {0, 0, 0});
        h.Add("N", {c.gap, 0, 0});
        h.Begin();
        // The neighbour is nearer than the 2.5 guard, so no attack is considered, and a change of
        // target or destination can only come from the crowding rule.
        e.ai->state = Enemy::State::moving;
        e.ai->points = {{0, 0, -10}};
        e.ai->target = &h.m->player->GetObject();
        e.ai->targetPos = {0, 0, -10};
        Time::SetStepDelta(0.02f);
        e.ai->Moving();
        EXPECT_EQ(e.ai->target.Get() == nullptr, c.wanders);
        EXPECT_EQ(e.ai->targetPos != (Vector3{0, 0, -10}), c.wanders);
        const float away = Vector3::Distance(e.ai->targetPos, Vector3::Zero());
        if (c.wanders) {
            // The bound is the corner of a square reaching 10 units each way, about 14.14, with
            // half a unit of slack.
            EXPECT_LE(away, 10.0f * std::sqrt(2.0f) + 0.5f);
        }
    }
}

TEST(Enemy, ABotHeldUpOnItsRouteHeadsAwayInsteadOfPushingOn) {
    // The bot walks from (-6, 0, 0) to (6, 0, 0); the straight route crosses x = 0, where the
    // obstacle (if any) stands. The mesh knows nothing of it, so every re-plan to the same
    // destination gives the same route into it again.
    enum class Obstacle { none, wall, wallBeforeChased };
    struct Case {
        const char* name;
        Obstacle obstacle;
        float heldSeconds;  // a throw's hold at the start of the walk
        bool unsticks;
    };
    const Case cases[] = {
        {"a free walk", Obstacle::none, 0.0f, false},
        {"a wall the mesh does not know", Obstacle::wall, 0.0f, true},
        {"a chase into a wall", Obstacle::wallBeforeChased, 0.0f, true},
        {"a long hold for a throw is not being held up", Obstacle::none, 2.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hunt h;
        Bot& e = h.Add("E", {-6, 0, 0});
        // A body as the opponent template makes it: upright, on its feet, round and solid.
        auto body = [](Bot& b) {
            b.body->useGravity = true;
            b.body->constraints = RigidbodyConstraints::FreezeRotation;
            auto* capsule = b.object->AddComponent<CapsuleCollider>();
            capsule->center = {0, 1, 0};
            capsule->radius = 0.45f;
        };
        body(e);
        if (c.obstacle != Obstacle::none) {
            SceneObject* o = h.m->scene.CreateObject("Wall");
            o->GetTransform().SetPosition({0, 1, 0});
            // The wall spans z from -4 to 4 and is not marked for navigation, so the planned route
            // runs straight through it while the bot's capsule is stopped.
            o->AddComponent<BoxCollider>()->size = {0.4f, 2, 8};
        }
        SceneObject* chased = nullptr;
        if (c.obstacle == Obstacle::wallBeforeChased) {
            Bot& f = h.Add("F", {6, 0, 0});
            // With its own AI off, the chased fighter stays at the destination, so each re-plan
            // leads into the wall again.
            f.ai->SetEnabled(false);
            chased = f.object;
        }
        h.Begin();
        // With both distances at 0 the bot neither attacks nor finds anyone to chase, so its path
        // depends on the given destination and on getting unstuck.
        e.ai->minDist = 0;
        e.ai->dist = 0;
        h.StartMatch();
        e.ai->target = chased;
        e.ai->ToGo({6, 0, 0});
        ASSERT_EQ(e.ai->state, Enemy::State::moving);
        // The flag a throw uses to hold its fighter is set directly. The loop clears it once
        // heldSeconds have passed.
        e.mc->isVeto = c.heldSeconds > 0.0f;
        // Every half second: how long has the bot stood within a quarter unit of one place?
        Vector3 last = e.Position();
        float still = 0.0f, longest = 0.0f, t = 0.0f;
        Vector3 firstAway{}, firstFrom{};
        bool sawUnstick = false;
        // Twelve rounds of 25 frames at 0.02 s watch the bot for 6 s.
        for (int half = 0; half < 12; ++half) {
            for (int i = 0; i < 25; ++i) {
                if (t >= c.heldSeconds) e.mc->isVeto = false;
                // The counter and the position are read before each frame, so the first unstick is
                // caught together with the place where the bot was held up and the destination it
                // chose.
                const int before = e.ai->Unsticks();
                const Vector3 from = e.Position();
                h.m->Frame(0.02f);
                t += 0.02f;
                if (!sawUnstick && e.ai->Unsticks() > before) {
                    sawUnstick = true;
                    firstAway = e.ai->targetPos;
                    firstFrom = from;
                }
            }
            // Not counted while the bot is held on purpose.
            if (t <= c.heldSeconds) continue;
            const Vector3 at = e.Position();
            // Each sample within 0.25 of the last adds half a second, and a larger move starts
            // again from zero. The limit of 2.0 below therefore allows 1.5 s at most.
            still = Vector3::Distance(at, last) < 0.25f ? still + 0.5f : 0.0f;
            longest = std::max(longest, still);
            last = at;
        }
        EXPECT_EQ(e.ai->Unsticks() > 0, c.unsticks);
        EXPECT_LT(longest, 2.0f) << "stood still that long";
        if (c.unsticks) {
            ASSERT_TRUE(sawUnstick);
            // The wall's near face is at x = -0.2 and the capsule's radius is 0.45, so a bot
            // pressed against it stands near x = -0.65.
            EXPECT_LT(firstFrom.x, 0.0f) << "held up before the obstacle";
            // The new destination lies back on its own side, not beyond the obstacle.
            EXPECT_LT(firstAway.x, firstFrom.x + 0.5f);
            EXPECT_GT(Vector3::Distance(e.Position(), firstFrom), 1.0f) << "and it got away";
            EXPECT_EQ(e.ai->target.Get(), nullptr) << "a chase it cannot follow is given up";
        }
    }
}

TEST(Enemy, OnceAChasedFighterDiesItReplansToTheLastDestination) {
    Hunt h;
    Bot& e = h.Add("E", {-10, 0, 0});
    Bot& v = h.Add("V", {8, 0, 0});
    h.Begin();
    e.ai->minDist = 0;  // no attacks: this is about the route
    // No draw can be as low as -1, so the first draw never makes this bot wander.
    e.ai->randValue = -1;
    // V is 18 away and in range. The player's fighter, placed below, is sqrt(28 * 28 + 18 * 18),
    // about 33.3 away, which leaves V as the only one to chase.
    e.ai->dist = 30;
    v.ai->SetEnabled(false);
    Hunt::Place(&h.m->player->GetObject(), {18, 0, -18});  // beyond dist
    h.StartMatch();
    {
        RandomScript draws{0.5f, 0.9f};  // r1, r2: chase
        h.m->Frame(0.02f);
    }
    ASSERT_EQ(e.ai->target.Get(), v.object);
    // The chased fighter moves: the re-plan a second later follows it.
    Hunt::Place(v.object, {8, 0, 6});
    // The timer is back at 0 in the frame that plans, so the loop stops right after the re-plan
    // that picked up the new position. 100 frames are 2 s, enough for a re-plan that comes every
    // second.
    for (int i = 0; i < 100 && (e.ai->timer > 0.0f || e.ai->targetPos == Vector3{8, 0, 0}); ++i)
        h.m->Frame(0.02f);
    EXPECT_EQ(e.ai->targetPos, (Vector3{8, 0, 6}));
    EXPECT_LT(Vector3::Distance(e.ai->points.back(), {8, 0, 6}), 0.5f);
    // The re-plan's route starts with the next corner, not where the bot stands.
    EXPECT_GT(Vector3::Distance(e.ai->points.front(), e.Position()), 0.4f);

    h.m->scene.Destroy(v.object);
    // A frame has to run before the destroyed fighter is gone and the bot's reference to it reads
    // null.
    h.m->Frame(0.02f);
    ASSERT_EQ(e.ai->target.Get(), nullptr);
    const Vector3 last = e.ai->targetPos;
    // Shift the route's end so that a re-plan shows.
    e.ai->points.back() = {0, 0, -15};
    int replans = 0;
    // 150 frames are 3 s, room for two re-plans a second apart. Two are awaited to show that the
    // bot keeps returning to the remembered destination.
    for (int i = 0; i < 150 && replans < 2; ++i) {
        h.m->Frame(0.02f);
        if (e.ai->timer == 0.0f) {
            ++replans;
            EXPECT_EQ(e.ai->targetPos, last);
            ASSERT_FALSE(e.ai->points.empty());
            EXPECT_LT(Vector3::Distance(e.ai->points.back(), last), 0.5f);
            // The end is moved away again, so that the second re-plan has something to put right
            // as well.
            e.ai->points.back() = {0, 0, -15};
        }
    }
    EXPECT_EQ(replans, 2);
}

TEST(Enemy, PlanningFailuresLogAndFallBackAsTheyShould) {
    struct Case {
        const char* name;
        Vector3 from, to;
        bool logsThree, moving;
    };
    // The floor ends at z = 20, so z = 30 is off the mesh. As a destination it logs "3" and the
    // bot wanders; as a starting place it logs nothing and the bot keeps searching. The walled
    // room is on the floor but closed, so a route is still made and stops outside it.
    const Case cases[] = {
        {"a destination off the mesh wanders", {0, 0, 0}, {0, 0, 30}, true, true},
        {"an opponent off the mesh stays", {0, 0, 30}, {0, 0, 5}, false, false},
        {"a room no route enters: the nearest reachable point",
         {0, 0, 0},
         {15, 0, 15},
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hunt h;
        Bot& e = h.Add("E", c.from);
        h.Begin();
        LogCapture log;
        e.ai->ToGo(c.to);
        EXPECT_EQ(Logged(log, "3"), c.logsThree);
        EXPECT_EQ(e.ai->state == Enemy::State::moving, c.moving);
        if (!c.logsThree) {
            // The requested destination is kept even when no route is made or the route ends short
            // of it.
            EXPECT_EQ(e.ai->targetPos, c.to);
        }
        if (c.moving && !c.logsThree) {
            // The route begins where the bot stands.
            EXPECT_LT(Vector3::Distance(e.ai->points.front(), c.from), 0.5f);
            // The room's centre is 2 units from its inner walls, so a route that stops outside
            // must end more than 1 unit away.
            EXPECT_GT(Vector3::Distance(e.ai->points.back(), c.to), 1.0f);
        }
    }
}

TEST(Enemy, FixPutsAStrayOpponentBackOnTheMesh) {
    Hunt h;
    // The floor's walkable edge lies about half a metre in from x = 20.
    Bot& e = h.Add("E", {19.9f, 0, 3});
    // Three units beyond the floor's edge is too far for Fix to find the mesh, so this bot must
    // stay exactly where it is.
    Bot& far = h.Add("F", {23, 0, 3});
    h.Begin();
    // A turned bot shows that Fix changes the position and keeps the facing.
    const Quaternion turned = Quaternion::Euler(0, 40, 0);
    e.object->GetTransform().SetRotation(turned);
    e.ai->Fix();
    EXPECT_LT(e.Position().x, 19.9f);
    EXPECT_NEAR(e.Position().z, 3.0f, 0.3f);
    const Vector3 f = e.object->GetTransform().Forward(), g = turned * Vector3{0, 0, 1};
    EXPECT_NEAR(Vector3::Distance(f, g), 0.0f, 1e-5f);
    far.ai->Fix();
    EXPECT_EQ(far.Position(), (Vector3{23, 0, 3}));
}

TEST(Enemy, ASeededHuntReplaysExactly) {
    std::vector<Vector3> first;
    for (int round = 0; round < 2; ++round) {
        Hunt h;
        h.Add("A", {-5, 0, -5});
        h.Add("B", {5, 0, 5});
        h.Add("C", {5, 0, -5});
        Hunt::Place(&h.m->player->GetObject(), {0, 0, 0});
        h.Begin();
        // Seeding comes after the first frame, so numbers drawn while the fighters start do not
        // shift the sequence the hunt uses.
        Random::SetSeed(9);
        h.StartMatch();
        for (int i = 0; i < 200; ++i) h.m->Frame(1.0f / 60.0f);
        std::vector<Vector3> at;
        for (const Bot& b : h.bots) at.push_back(b.Position());
        if (round == 0) {
            first = at;
            // They went somewhere.
            EXPECT_GT(Vector3::Distance(at[0], {-5, 0, -5}), 1.0f);
        } else {
            // The positions must match exactly, without tolerance. A draw from another source, or
            // state carried over from the first round's world, would send the bots along different
            // paths within these 200 frames.
            EXPECT_EQ(at, first);
        }
    }
}

}  // namespace
