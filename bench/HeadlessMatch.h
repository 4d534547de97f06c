#pragma once

// The set-up the match benchmarks share: the game registered once with an in-memory store and a
// quiet console, frames run as the headless runner runs them, and the default level loaded,
// tapped and started.

#include <cstdint>
#include <memory>

#include "engine/app/EngineModules.h"
#include "engine/core/Core.h"
#include "engine/data/Registry.h"
#include "engine/data/SceneFade.h"
#include "engine/data/SceneManager.h"
#include "engine/store/KeyValueStore.h"
#include "engine/store/Store.h"
#include "engine/ui/Button.h"
#include "game/GameModule.h"
#include "game/match/GameController.h"

namespace bench {

inline constexpr float kFrame = 1.0f / 60.0f;

// Registers the engine and the game and puts an in-memory store behind saves, once per process.
// The bots' and balls' debug lines would flood the console, so it is switched off.
inline void UseGame() {
    struct Setup {
        std::unique_ptr<engine::KeyValueStore> store = engine::KeyValueStore::OpenInMemory();
        Setup() {
            engine::Registry& r = engine::Registry::Instance();
            engine::RegisterEngine(r);
            game::RegisterGame(r);
            engine::Store::Use(store.get());
            engine::Log::SetConsole(false);
        }
    };
    static Setup once;
}

// One frame of the active scene: the frame itself, then its destructions.
inline void Frame(float dt = kFrame) {
    engine::Scene* s = engine::SceneManager::Active();
    s->RunFrame(dt);
    s->EndFrame();
}

// One frame as the app runs it, with the scene fade and a load that the frame asked for.
inline void AppFrame() {
    engine::Scene* s = engine::SceneManager::Active();
    s->RunFrame(kFrame);
    engine::SceneFade::Update(kFrame);
    s->EndFrame();
    engine::SceneManager::ApplyPendingLoad();
    engine::SceneFade::AfterLoad();
}

// The default level loaded with `seed`, one frame run, TAP TO START clicked, and frames run
// (at most 400) until the countdown has ended. Null, with `why` set, when the level did not load
// or the match did not start.
inline game::GameController* StartLevel(std::uint64_t seed, const char*& why,
                                        void (*frame)() = [] { Frame(); }) {
    UseGame();
    engine::Time::Reset();
    engine::Random::SetSeed(seed);
    if (!engine::SceneManager::LoadNow("Level")) {
        why = "the level did not load";
        return nullptr;
    }
    frame();
    engine::SceneManager::Active()
        ->Find("Canvas/StartScreen/StartButton")
        ->GetComponent<engine::Button>()
        ->Click();
    game::GameController* gc = game::GameController::gController.Get();
    for (int i = 0; i < 400 && !gc->isStart; ++i) frame();
    if (!gc->isStart) {
        why = "the match did not start";
        return nullptr;
    }
    return gc;
}

}  // namespace bench
