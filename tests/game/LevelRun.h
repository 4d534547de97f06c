#pragma once

// The shipped level, run frame by frame the way the app runs it (the scene's frame, the scene
// fade, the end-of-frame destructions and scene load), with a store in memory.

#include <gtest/gtest.h>

#include <string>

#include "GameTestSupport.h"
#include "engine/app/EngineModules.h"
#include "engine/data/Registry.h"
#include "engine/data/SceneFade.h"
#include "engine/data/SceneLoader.h"
#include "engine/data/SceneManager.h"
#include "engine/physics/PhysicsModule.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/GameModule.h"
#include "game/fighters/MovingControl.h"
#include "game/fighters/PlayerController.h"
#include "game/match/GameController.h"
#include "game/projectiles/Ball.h"
#include "game/ui/CanvasManager.h"

namespace gametest {

struct LevelRun {
    GameWorld world;
    float dt = 1.0f / 60.0f;

    explicit LevelRun(int maxPlayers = 2) {
        Registry& r = Registry::Instance();
        RegisterEngine(r);
        RegisterPhysics(r);
        game::RegisterGame(r);
        std::string error;
        EXPECT_TRUE(SceneManager::LoadNow("Level", &error)) << error;
        if (game::GameController* gc = Gc()) gc->mods.maxPlayers = maxPlayers;
    }
    ~LevelRun() {
        SceneFade::Reset();
        SceneManager::Unload();
    }
    static game::GameController* Gc() { return game::GameController::gController.Get(); }
    static game::CanvasManager* Hud() { return game::CanvasManager::canvas.Get(); }
    static game::MovingControl* Player() {
        game::PlayerController* p = game::PlayerController::player.Get();
        return p ? p->_movingControl.Get() : nullptr;
    }
    void Frame() {
        Scene* s = SceneManager::Active();
        s->RunFrame(dt);
        SceneFade::Update(dt);
        s->EndFrame();
        SceneManager::ApplyPendingLoad();
        SceneFade::AfterLoad();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    void Seconds(float s) { Frames(static_cast<int>(s / dt + 0.5f)); }
    static bool Click(const char* path) {
        SceneObject* o = SceneManager::Active()->Find(path);
        Button* b = o ? o->GetComponent<Button>() : nullptr;
        return b && b->Click();
    }
    // Taps start and runs until the countdown has ended.
    void StartMatch() {
        ASSERT_TRUE(Click("Canvas/StartScreen/StartButton"));
        for (int i = 0; i < 600 && !Gc()->isStart; ++i) Frame();
        ASSERT_TRUE(Gc()->isStart);
    }
    // Takes every hit point of the fighter, directly (no ball): the death a counted hit causes.
    static void Kill(game::MovingControl* f) {
        while (f->hp > 0) f->DellHp(engine::Ref<game::MovingControl>());
    }
    static std::string Text(const char* path) {
        SceneObject* o = SceneManager::Active()->Find(path);
        engine::Text* t = o ? o->GetComponent<engine::Text>() : nullptr;
        return t ? t->GetText() : "<no label>";
    }
};

// A ball made from the shipped template, high above the arena so it touches nothing until a test
// places it, thrown (as far as its owner goes) by `thrower`.
inline game::Ball* HeldBall(game::MovingControl* thrower) {
    TemplateResult t = SceneLoader::LoadTemplate("Ball");
    EXPECT_TRUE(t) << t.error;
    if (!t) return nullptr;
    game::Ball* b = SceneManager::Active()
                        ->Instantiate(t.asset, {0, 5, 30}, Quaternion::Identity())
                        ->GetComponent<game::Ball>();
    b->control = thrower;
    return b;
}

}  // namespace gametest
