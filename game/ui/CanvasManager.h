#pragma once

#include "engine/core/Core.h"
#include "game/match/MatchEvents.h"

namespace engine {
class Registry;
class Text;
}  // namespace engine

namespace game {

// The HUD: start screen, gameplay interface with its counters, the frame-rate label, the
// waiting/countdown label and the hidden nickname and end-screen panels. It hears the match's
// events: the waiting count, the countdown, the start, counter changes and the end of the match.
class CanvasManager : public engine::Component, public MatchListener {
public:
    // The HUD of the current level scene; the next scene load overwrites it.
    static inline engine::Ref<CanvasManager> canvas;

    engine::Ref<engine::Text> ammo;    // keeps its scene text unless bullets are endless
    engine::Ref<engine::Text> enemys;  // fighters in the roster; pulses "PingPong" on change
    engine::Ref<engine::Text> coins;   // live money; pulses "PingPong" on change
    engine::Ref<engine::SceneObject> startScreen;
    engine::Ref<engine::SceneObject> editNickUI;
    engine::Ref<engine::SceneObject> EndScreen;
    engine::Ref<engine::SceneObject> gamePlayUI;
    // The Cyrillic С (U+0421) is part of the name, in code and in scene data.
    engine::Ref<engine::Text> startingСount;
    engine::Ref<engine::Text> money;  // saved money, written once at start
    engine::Ref<engine::Text> fps;

    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
    void OnDestroy() override;

    void OnWaitingForPlayers(int fighters) override;
    void OnCountdown() override;
    void OnCountdownEnded() override;
    void OnCountersChanged() override;
    void OnMatchOver() override;

    void UpCanvas();
    void TapStart();
    void OnEditNickName();
    void Restart();

    // Whole frames per second for a real frame of `seconds`, truncated toward zero; -1 for a
    // frame without duration.
    static int FramesPerSecond(float seconds);

    static void Register(engine::Registry& r);
};

}  // namespace game
