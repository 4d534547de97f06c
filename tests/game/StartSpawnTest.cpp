/*
 * Plays a match's opening in simulated frames, from the tap on the start screen to the moment
 * isStart is set, and checks its timing, label, spawn effects and placement. SpawnRun builds the
 * world, the text assets and the scene in that order and runs one frame, so a tap finds the player
 * already in the roster. Tests then tap and either step frames by hand, to look between two
 * events, or run until a condition holds. Times are compared in game seconds, so results depend on
 * the frame times passed in and not on how fast the machine is.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GameTestSupport.h"
#include "MatchFixture.h"
#include "engine/nav/NavMeshSurface.h"
#include "engine/physics/Collider.h"
#include "game/match/GameController.h"

namespace {

using namespace gametest;

const std::string kWaiting = "WAITING FOR PLAYERS...\n";

// Members are destroyed in reverse order, so the scene goes before the assets and the world it was
// built on. Keep m declared last.
struct SpawnRun {
    GameWorld world;
    TempAssets assets;
    std::unique_ptr<MatchScene> m;
    explicit SpawnRun(MatchOptions o) {
        // The names file is written before the scene is made, so it is there from the scene's
        // first frame.
        assets.Write("text/names.txt", "A\nB");
        m = std::make_unique<MatchScene>(o);
        m->Frame(0.05f);  // the start steps: the player joins the roster
    }
    // Game seconds from the tap until isStart, at frame time dt.
    double SecondsToStart(float dt) {
        // The clock is read before the tap, so the result covers the whole routine but not the
        // frame run in the constructor.
        const double tapped = Time::GameTime();
        m->hud->TapStart();
        m->RunUntil(dt, 20.0f, [&] { return m->gc->isStart; });
        return Time::GameTime() - tapped;
    }
};

// Eight fighters need 0.1 + 0.2 * 7 + 1.0 = 2.5 s; one fighter needs 1.1 s, as the middle term
// vanishes.
TEST(StartSpawn, TakesATenthPlusAFifthPerOpponentPlusOneSecond) {
    struct Case {
        int maxPlayers;
        float dt;
    };
    // With each dt the waits of 0.1, 0.2 and 1 s are whole numbers of frames: 6, 12 and 60 at
    // 1/60, or 1, 2 and 10 at 0.1. The start is only seen at the end of a frame, so a dt that does
    // not divide the waits would overshoot the 1e-4 tolerance.
    const Case cases[] = {{8, 0.05f}, {8, 1.0f / 60.0f}, {3, 0.1f}, {1, 0.05f}, {2, 1.0f / 30.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE("maxPlayers " + std::to_string(c.maxPlayers) + " at dt " + std::to_string(c.dt));
        // Ten points are more than the seven opponents of the largest case, so no case here is
        // shortened by running out.
        SpawnRun run(MatchOptions{.maxPlayers = c.maxPlayers, .spawners = 10});
        const double expected = 0.1 + 0.2 * (c.maxPlayers - 1) + 1.0;
        EXPECT_NEAR(run.SecondsToStart(c.dt), expected, 1e-4);
        EXPECT_EQ(run.m->gc->players.size(), static_cast<std::size_t>(c.maxPlayers));
    }
}

// Walks one start frame by frame at 0.05 s: effect 1 at 0.1 s, opponent 1 with effect 2 at 0.3 s,
// opponent 2 at 0.5 s and the start at 1.5 s. The label runs one ahead of the fighters present,
// because it names the one whose effect is playing.
TEST(StartSpawn, TheLabelCountsTheFighterAboutToAppear) {
    SpawnRun run(MatchOptions{.maxPlayers = 3, .spawners = 5});
    MatchScene& m = *run.m;
    EXPECT_FALSE(m.countLabel->GetObject().ActiveSelf());
    m.hud->TapStart();
    EXPECT_FALSE(m.hud->startScreen->ActiveSelf());
    EXPECT_TRUE(m.countLabel->GetObject().ActiveSelf());
    EXPECT_EQ(m.countLabel->GetText(), kWaiting + "1");
    EXPECT_EQ(m.effectsMade, 0);

    // At 0.1 s: the number of fighter 2 and its spawn effect, in the same frame.
    m.Frame(0.05f);
    EXPECT_EQ(m.countLabel->GetText(), kWaiting + "1");
    m.Frame(0.05f);
    EXPECT_EQ(m.countLabel->GetText(), kWaiting + "2");
    EXPECT_EQ(m.effectsMade, 1);
    EXPECT_EQ(m.opponentsMade, 0);
    // The point leaves the list when the effect appears, 0.2 s before the opponent stands there: 5
    // - 1 = 4.
    EXPECT_EQ(m.gc->spawners.size(), 4u);

    // 0.2 s later: opponent 2 appears, and with it the effect and number of fighter 3.
    for (int i = 0; i < 3; ++i) m.Frame(0.05f);
    // Three frames are 0.15 s, still short of the 0.2 s wait; the fourth completes it.
    EXPECT_EQ(m.opponentsMade, 0);
    m.Frame(0.05f);
    EXPECT_EQ(m.opponentsMade, 1);
    EXPECT_EQ(m.effectsMade, 2);
    EXPECT_EQ(m.countLabel->GetText(), kWaiting + "3");

    // Last opponent at 0.5 s, then the countdown plays for a second.
    for (int i = 0; i < 4; ++i) m.Frame(0.05f);
    EXPECT_EQ(m.opponentsMade, 2);
    EXPECT_TRUE(m.countdown->Enabled());
    EXPECT_FALSE(m.hud->gamePlayUI->ActiveSelf());
    EXPECT_EQ(LevelStarts(), 1);
    // Twenty frames of 0.05 s make up the countdown's one second.
    for (int i = 0; i < 20; ++i) m.Frame(0.05f);
    EXPECT_TRUE(m.gc->isStart);
    EXPECT_TRUE(m.hud->gamePlayUI->ActiveSelf());
    // The counter shows 3 with two opponents made, so it matches the whole roster, player
    // included.
    EXPECT_EQ(m.hud->enemys->GetText(), "3");
    EXPECT_EQ(LevelStarts(), 2);
    // The routine never hides the label; it keeps the last number.
    EXPECT_TRUE(m.countLabel->GetObject().ActiveSelf());
    EXPECT_EQ(m.countLabel->GetText(), kWaiting + "3");
}

TEST(StartSpawn, OpponentsStandOnTheirSpawnPointFacingWithinHalfATurn) {
    SpawnRun run(MatchOptions{.maxPlayers = 6, .spawners = 5});
    run.SecondsToStart(0.05f);
    MatchScene& m = *run.m;
    // Exactly maxPlayers - 1 points: every one used once.
    EXPECT_TRUE(m.gc->spawners.empty());
    std::vector<bool> used(m.spawnPoints.size(), false);
    ASSERT_EQ(m.gc->players.size(), 6u);
    // Starts at 1 because the player joined the roster first and holds index 0; the player is not
    // placed on a spawn point.
    for (std::size_t i = 1; i < m.gc->players.size(); ++i) {
        const Transform& t = m.gc->players[i]->GetTransform();
        bool found = false;
        // Every point is compared, without stopping at the first match, and used[k] is checked
        // before it is set, so a second opponent on the same point fails here.
        for (std::size_t k = 0; k < m.spawnPoints.size(); ++k)
            if (Vector3::Distance(t.Position(), m.spawnPoints[k]->GetTransform().Position()) < 1e-5f) {
                EXPECT_FALSE(used[k]);
                used[k] = found = true;
            }
        EXPECT_TRUE(found) << "opponent " << i << " is not on a spawn point (no navigation mesh here)";
        const Vector3 f = t.Forward();
        EXPECT_NEAR(f.y, 0.0f, 1e-5f);
        // With x first and z second, yaw is 0 along +z, 90 along +x and 180 along -z. The small
        // margins allow for rounding at both ends of the range.
        const float yaw = std::atan2(f.x, f.z) * Mathf::Rad2Deg;
        EXPECT_GE(yaw, -1e-3f);
        EXPECT_LE(yaw, 180.0f + 1e-3f);
    }
}

TEST(StartSpawn, EachEffectGoesFourSecondsAfterItAppeared) {
    SpawnRun run(MatchOptions{.maxPlayers = 2, .spawners = 3});
    MatchScene& m = *run.m;
    m.hud->TapStart();
    m.RunUntil(0.05f, 2.0f, [&] { return m.effectsMade == 1; });
    const double made = Time::GameTime();
    // Two fighters mean a single effect in the whole run, so looking it up by name cannot pick the
    // wrong one.
    SceneObject* effect = m.scene.Find("SpawnEffect");
    ASSERT_NE(effect, nullptr);
    // The loop below polls through the Ref, which reports when the object is gone; the raw pointer
    // would dangle by then.
    Ref<SceneObject> ref(effect);
    m.RunUntil(0.05f, 10.0f, [&] { return !ref.IsSet(); });
    EXPECT_NEAR(Time::GameTime() - made, 4.0, 1e-4);
}

// With no opponents the routine goes from the first 0.1 s wait straight to the countdown.
TEST(StartSpawn, OneFighterAloneStartsAfterTheCountdown) {
    SpawnRun run(MatchOptions{.maxPlayers = 1, .spawners = 2});
    MatchScene& m = *run.m;
    m.hud->TapStart();
    EXPECT_EQ(m.countLabel->GetText(), kWaiting + "1");
    m.Frame(0.05f);
    EXPECT_FALSE(m.countdown->Enabled());
    m.Frame(0.05f);
    EXPECT_TRUE(m.countdown->Enabled());
    EXPECT_EQ(m.countLabel->GetText(), kWaiting + "1");
    m.RunUntil(0.05f, 5.0f, [&] { return m.gc->isStart; });
    // Absolute game time, not a difference: 0.05 s is the constructor's frame, 1.1 s the routine.
    EXPECT_NEAR(Time::GameTime(), 0.05 + 1.1, 1e-4);
    EXPECT_EQ(m.opponentsMade, 0);
    EXPECT_EQ(m.gc->players.size(), 1u);
    // Runs one more second to show that a lone fighter is not taken at once for the end of the
    // match.
    for (int i = 0; i < 20; ++i) m.Frame(0.05f);
    EXPECT_FALSE(m.hud->EndScreen->ActiveSelf());
}

// Seven opponents are wanted but only three points exist. The routine logs one error, spends no
// time on the missing four, and starts after 0.1 + 0.6 + 1.0 = 1.7 s with the player and three
// opponents.
TEST(StartSpawn, RunningOutOfSpawnPointsStartsWithTheOpponentsPlaced) {
    SpawnRun run(MatchOptions{.maxPlayers = 8, .spawners = 3});
    LogCapture log;
    EXPECT_NEAR(run.SecondsToStart(0.05f), 0.1 + 0.2 * 3 + 1.0, 1e-4);
    EXPECT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(run.m->opponentsMade, 3);
    EXPECT_EQ(run.m->gc->players.size(), 4u);
    EXPECT_EQ(run.m->countLabel->GetText(), kWaiting + "4");
}

TEST(StartSpawn, ADestroyedSpawnPointIsPassedOverForALiveOne) {
    SpawnRun run(MatchOptions{.maxPlayers = 3, .spawners = 3});
    MatchScene& m = *run.m;
    m.scene.Destroy(m.spawnPoints[1]);
    // A frame passes between the destruction and the tap, so the routine meets a point that is
    // already gone.
    m.Frame(0.05f);
    LogCapture log;
    // The same 1.5 s as with three live points: meeting the dead one costs no extra wait.
    EXPECT_NEAR(run.SecondsToStart(0.05f), 0.1 + 0.2 * 2 + 1.0, 1e-4);
    ASSERT_EQ(m.gc->players.size(), 3u);
    // Whether the draws reached the dead point depends on the seed; when they did, it was logged
    // once and left the list like any used point.
    EXPECT_EQ(log.Errors().size(), m.gc->spawners.empty() ? 1u : 0u);
    const Vector3 used[] = {m.gc->players[1]->GetTransform().Position(), m.gc->players[2]->GetTransform().Position()};
    // The positions of points 0 and 2, the two left alive. The draw is random, so either opponent
    // may have either point.
    const Vector3 live[] = {{0, 0, 10}, {6, 0, 10}};
    EXPECT_TRUE((used[0] == live[0] && used[1] == live[1]) || (used[0] == live[1] && used[1] == live[0]));
}

// Builds the scene by hand instead of through SpawnRun, because the floor and the spawn points
// have to be in place before the first frame.
TEST(StartSpawn, OpponentsLandOnTheNavigationMeshOrOnTheirPointWhenNoneIsNear) {
    GameWorld world;
    TempAssets assets;
    assets.Write("text/names.txt", "A");
    MatchScene m(MatchOptions{.maxPlayers = 3, .spawners = 0});
    // A 20 x 20 floor with its top at y = 0, baked into the scene's navigation mesh.
    SceneObject* floor = m.scene.CreateObject("Floor");
    floor->GetTransform().SetPosition({0, -0.5f, 0});
    auto* box = floor->AddComponent<BoxCollider>();
    box->size = {20, 1, 20};
    box->navigationStatic = true;
    m.scene.CreateObject("Navigation")->AddComponent<NavMeshSurface>();
    // Two metres above the floor, and far outside it.
    SceneObject* above = m.scene.CreateObject("Above");
    above->GetTransform().SetPosition({3, 2, 4});
    SceneObject* away = m.scene.CreateObject("Away");
    away->GetTransform().SetPosition({60, 0, 60});
    // Two points for two opponents, so both are used whichever is drawn first.
    m.gc->spawners = {Ref<SceneObject>(above), Ref<SceneObject>(away)};
    m.Frame(0.05f);
    m.hud->TapStart();
    m.RunUntil(0.05f, 5.0f, [&] { return m.gc->isStart; });
    ASSERT_EQ(m.gc->players.size(), 3u);
    // Flags rather than fixed indices, since the order of the draw is not known. The point over
    // the floor must lose its height of 2 and end near y = 0, while the far one must stay where it
    // was.
    bool onMesh = false, onPoint = false;
    for (std::size_t i = 1; i < 3; ++i) {
        const Vector3 at = m.gc->players[i]->GetTransform().Position();
        if (Vector3::Distance(at, {60, 0, 60}) < 1e-4f) onPoint = true;
        if (std::fabs(at.x - 3) < 0.3f && std::fabs(at.z - 4) < 0.3f && std::fabs(at.y) < 0.3f) onMesh = true;
    }
    EXPECT_TRUE(onMesh) << "the opponent over the floor stands on it";
    EXPECT_TRUE(onPoint) << "the opponent far from any mesh stands on its spawn point";
}

// Each round builds a fresh SpawnRun and nothing here sets a seed, so the test relies on a new
// world and scene starting from the same random state. Four opponents drawn from eight points make
// both the choice and the order matter.
TEST(StartSpawn, TheSameSeedPlacesTheSameWay) {
    std::vector<Vector3> first;
    for (int round = 0; round < 2; ++round) {
        SpawnRun run(MatchOptions{.maxPlayers = 5, .spawners = 8});
        run.SecondsToStart(0.05f);
        std::vector<Vector3> placed;
        for (auto& p : run.m->gc->players) placed.push_back(p->GetTransform().Position());
        if (round == 0) {
            first = placed;
        } else {
            ASSERT_EQ(placed.size(), first.size());
            for (std::size_t i = 0; i < placed.size(); ++i) EXPECT_EQ(placed[i], first[i]);
        }
    }
}

}  // namespace
