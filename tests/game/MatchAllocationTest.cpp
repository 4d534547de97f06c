// A running match allocates nothing frame to frame: fighters steering, the HUD's labels, the
// camera, the clock, the stick turning round.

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
    auto steer = [&](int n) {
        const float a = 0.05f * static_cast<float>(n);
        stick->SetOverride(true, std::sin(a), std::cos(a));
    };
    // Long enough for the spawn effects to go and every list to reach its size.
    for (int n = 0; n < 400; ++n) {
        steer(n);
        frame();
    }
    alloccount::Scope scope;
    for (int n = 400; n < 700; ++n) {
        steer(n);
        frame();
    }
    EXPECT_EQ(scope.Count(), 0u);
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
