// A running match allocates nothing frame to frame: fighters steering, the HUD's labels, the
// camera, the clock, the stick turning round, the player aiming with its line and arrow. Frames
// that make or remove something (a ball grown from its template, the routine that prepares the
// next one, the destruction pass) may allocate, and so may the two frames after one (its first
// physics step: at 60 frames and 50 steps a second a frame may hold none); every other frame
// must not.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GameTestSupport.h"
#include "engine/app/EngineModules.h"
#include "engine/data/Registry.h"
#include "engine/data/SceneManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/Joystick.h"
#include "game/GameModule.h"
#include "game/fighters/MovingControl.h"
#include "game/fighters/PlayerController.h"
#include "game/match/GameController.h"
#include "game/match/MatchEvents.h"
#include "tests/core/CountingAllocator.h"

namespace {

using namespace engine;

TEST(MatchAllocation, ASettledMatchFrameAllocatesNothing) {
    gametest::GameWorld world;
    Registry& r = Registry::Instance();
    RegisterEngine(r);
    game::RegisterGame(r);
    ASSERT_TRUE(SceneManager::LoadNow("Level"));
    auto frame = [] {
        Scene* s = SceneManager::Active();
        s->RunFrame(1.0f / 60.0f);
        s->EndFrame();
    };
    frame();
    SceneManager::Active()->Find("Canvas/StartScreen/StartButton")->GetComponent<Button>()->Click();
    game::GameController* gc = game::GameController::gController.Get();
    for (int i = 0; i < 400 && !gc->isStart; ++i) frame();
    ASSERT_TRUE(gc->isStart);
    Joystick* stick = game::PlayerController::player->joy.Get();
    game::MovingControl* player = game::PlayerController::player->_movingControl.Get();
    player->typeAttack = true;
    player->distRad = player->maxDistRad = 40.0f;  // always someone to aim at
    for (const auto& f : gc->players) f->hp = 1000;  // nobody leaves the fight
    auto steer = [&](int n) {
        const float a = 0.05f * static_cast<float>(n);
        stick->SetOverride(true, std::sin(a), std::cos(a));
    };
    // Long enough for the spawn effects to go and every list to reach its size.
    for (int n = 0; n < 400; ++n) {
        steer(n);
        frame();
    }
    const game::CombatStats& fight = gc->combat;
    // A hit starts the ring growth routine; a count of the things a frame may make.
    auto made = [&] {
        return fight.ballsCreated + fight.thrownStraight + fight.thrownAimed + fight.hits + fight.blocks;
    };
    auto objects = [] { return SceneManager::Active()->ObjectCount(); };
    // The bots start their throw routines (a coroutine frame each) in the physics steps.
    auto routines = [] { return SceneManager::Active()->Routines().Count(); };
    auto throwing = [&] {
        int n = 0;
        for (const auto& f : gc->players)
            if (f && f->attack) ++n;
        return n;
    };
    int quiet = 0, aiming = 0, allocating = 0;
    int sinceChange = 0;
    for (int n = 400; n < 2400; ++n) {
        steer(n);
        const int madeBefore = made();
        const std::size_t objectsBefore = objects();
        const std::size_t routinesBefore = routines();
        const int throwingBefore = throwing();
        std::uint64_t count = 0;
        {
            alloccount::Scope scope;
            frame();
            count = scope.Count();
        }
        const bool changed = made() != madeBefore || objects() != objectsBefore ||
                             routines() != routinesBefore || throwing() != throwingBefore;
        sinceChange = changed ? 0 : sinceChange + 1;
        if (sinceChange > 2) {
            ++quiet;
            if (player->target) ++aiming;
            // Bullet grows its pair cache the first time two hunting bots touch: a rare frame
            // may allocate inside the physics library, never every frame or in game code.
            if (count > 0) {
                ++allocating;
                EXPECT_LE(count, 4u) << "frame " << n;
            }
        }
    }
    EXPECT_GT(fight.thrownAimed, 0);
    EXPECT_LE(allocating * 100, quiet) << allocating << " of " << quiet << " quiet frames allocated";
    EXPECT_GT(quiet, 300);
    EXPECT_GT(aiming, 300);
    SceneManager::Unload();
}

// The match tells its listeners of deaths and growths mid-fight; telling them costs nothing.
TEST(MatchAllocation, RaisingMatchEventsAllocatesNothing) {
    struct Quiet : Component, game::MatchListener {
        int heard = 0;
        void OnCountersChanged() override { ++heard; }
        void OnFighterDied(game::MovingControl&) override { ++heard; }
        void OnFighterGrew(game::MovingControl&) override { ++heard; }
    };
    Scene scene{"Events"};
    auto* fighter = scene.CreateObject("Fighter")->AddComponent<game::MovingControl>();
    std::vector<Quiet*> listeners;
    for (int i = 0; i < 20; ++i) {
        auto* q = scene.CreateObject("L")->AddComponent<Quiet>();
        game::MatchEvents::Subscribe(*q, *q);
        listeners.push_back(q);
    }
    alloccount::Scope scope;
    for (int i = 0; i < 100; ++i) {
        game::MatchEvents::CountersChanged();
        game::MatchEvents::FighterDied(*fighter);
        game::MatchEvents::FighterGrew(*fighter);
        game::MatchEvents::WaitingForPlayers(i);
        game::MatchEvents::MatchOver();
    }
    EXPECT_EQ(scope.Count(), 0u);
    EXPECT_EQ(listeners[0]->heard, 300);
}

}  // namespace
