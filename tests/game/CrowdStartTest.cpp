/*
 * Runs a crowd start for a single frame in a match scene that has no spawners and no player, so
 * the fighters counted afterwards come from the crowd alone. A helper builds the scene, with or
 * without a floor to walk on, and adds the crowd object before that frame runs. The tests then
 * read the placed count, the roster, the start flag and the captured error lines.
 */
#include "game/match/CrowdStart.h"

#include <gtest/gtest.h>

#include <cmath>

#include "GameTestSupport.h"
#include "MatchFixture.h"
#include "engine/nav/NavMeshSurface.h"
#include "engine/physics/Collider.h"

namespace {

using namespace gametest;
using game::CrowdStart;

struct Crowd {
    // Members are destroyed in reverse order, so the match scene goes before the assets and the
    // world it was built on.
    GameWorld world;
    TempAssets assets;
    std::unique_ptr<MatchScene> m;
    explicit Crowd(bool floor) {
        assets.Write("text/names.txt", "A");
        m = std::make_unique<MatchScene>(MatchOptions{.spawners = 0, .withPlayer = false});
        if (floor) {
            // A 20 x 20 floor, top at y = 0.
            SceneObject* o = m->scene.CreateObject("Floor");
            o->GetTransform().SetPosition({0, -0.5f, 0});
            auto* b = o->AddComponent<BoxCollider>();
            b->size = {20, 1, 20};
            b->navigationStatic = true;
        }
        m->scene.CreateObject("Navigation")->AddComponent<NavMeshSurface>();
    }
    CrowdStart* Add(int count, float halfSize) {
        auto* c = m->scene.CreateObject("Crowd")->AddComponent<CrowdStart>();
        c->count = count;
        c->halfSize = halfSize;
        return c;
    }
};

TEST(CrowdStart, PlacesEveryOpponentOnTheMeshAndStartsTheMatch) {
    Crowd c(true);
    CrowdStart* crowd = c.Add(12, 8);
    LogCapture log;
    c.m->Frame(0.02f);
    EXPECT_EQ(crowd->Placed(), 12);
    EXPECT_EQ(c.m->opponentsMade, 12);
    EXPECT_TRUE(c.m->gc->isStart);
    EXPECT_TRUE(log.Errors().empty());
    ASSERT_EQ(c.m->gc->players.size(), 12u);
    for (const auto& f : c.m->gc->players) {
        const Vector3 at = f->GetTransform().Position();
        // The half size of 8 stays inside the floor, which reaches 10 each way; the extra 0.01
        // allows for rounding.
        EXPECT_LE(std::fabs(at.x), 8.0f + 0.01f);
        EXPECT_LE(std::fabs(at.z), 8.0f + 0.01f);
        EXPECT_LT(std::fabs(at.y), 0.3f);
    }
}

TEST(CrowdStart, SaysSoWhenTheMeshHasNoRoomOrThereIsNoTemplate) {
    {
        Crowd c(false);
        CrowdStart* crowd = c.Add(3, 8);
        LogCapture log;
        c.m->Frame(0.02f);
        EXPECT_EQ(crowd->Placed(), 0);
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_NE(log.Errors()[0].find("only 0 of 3"), std::string::npos) << log.Errors()[0];
    }
    {
        Crowd c(true);
        // The floor is present here, so the lack of a template is the one thing that can stop the
        // start.
        c.m->gc->enemy = nullptr;
        c.Add(3, 8);
        LogCapture log;
        c.m->Frame(0.02f);
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_NE(log.Errors()[0].find("GameController.enemy"), std::string::npos);
        EXPECT_FALSE(c.m->gc->isStart);
    }
}

}  // namespace
