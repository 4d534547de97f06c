// The floating messages of combat on the shipped level: the player's counted hits and its entry
// into aimed mode, raised by the ball that makes the hit.

#include <gtest/gtest.h>

#include <vector>

#include "LevelRun.h"
#include "engine/data/SceneLoader.h"
#include "game/projectiles/Ball.h"
#include "game/ui/MatchMessages.h"
#include "game/ui/MessageAmmo.h"

namespace {

using namespace gametest;
using game::Ball;

Scene& Active() { return *SceneManager::Active(); }

TEST(CombatMessages, ThePlayersFirstCountedHitSaysAimedModeAndLaterOnesSayHit) {
    LevelRun run;
    run.StartMatch();
    game::MovingControl* player = LevelRun::Player();
    game::MovingControl* opponent = run.Gc()->players[1].Get();
    ASSERT_FALSE(player->typeAttack);
    auto* messages = Active().FindComponent<game::MatchMessages>();
    ASSERT_NE(messages, nullptr);
    auto hitFromBehind = [&] {
        Ball* b = HeldBall(player);
        b->GetTransform().SetPosition(opponent->GetTransform().Position() -
                                      opponent->GetTransform().Forward() + Vector3{0, 1, 0});
        b->CheckAngle(&opponent->GetObject());
    };
    hitFromBehind();
    EXPECT_TRUE(player->typeAttack);
    EXPECT_EQ(messages->ShownCounts().aimed, 1);
    EXPECT_EQ(messages->ShownCounts().countedHit, 0) << "one word at a time over the fighter";
    run.Frame();
    auto showing = [&](const char* text) {
        std::vector<engine::Text*> all;
        Active().FindComponents(all);
        int n = 0;
        for (const engine::Text* t : all)
            if (t->GetText() == text && t->GetComponent<game::MessageAmmo>()) ++n;
        return n;
    };
    EXPECT_EQ(showing("AIM ON"), 1);
    opponent->hp = 5;  // keeps it alive through the next hit
    hitFromBehind();
    run.Frame();
    EXPECT_EQ(messages->ShownCounts().aimed, 1) << "aimed mode is entered once";
    EXPECT_EQ(messages->ShownCounts().countedHit, 1);
    EXPECT_EQ(showing("HIT!"), 1);
    // An opponent's counted hit on the player says nothing.
    Ball* theirs = HeldBall(opponent);
    theirs->GetTransform().SetPosition(player->GetTransform().Position() -
                                       player->GetTransform().Forward() + Vector3{0, 1, 0});
    player->hp = 5;
    theirs->CheckAngle(&player->GetObject());
    EXPECT_EQ(messages->ShownCounts().countedHit, 1);
    EXPECT_EQ(messages->ShownCounts().aimed, 1);
}

}  // namespace
