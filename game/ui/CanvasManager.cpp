/*
 * Drives the HUD from two sides: match events switch panels and refresh the counters, while the
 * frame callback updates the frame-rate label. UpCanvas is the common path for the counters,
 * reading the roster size and coins from the game controller, and ShowCounter writes each one.
 * Labels and panels are optional, and a missing one is skipped.
 */
#include "game/ui/CanvasManager.h"

#include <string>

#include "engine/anim/Animator.h"
#include "engine/data/Registry.h"
#include "engine/data/SceneManager.h"
#include "engine/ui/Text.h"
#include "game/match/Base.h"
#include "game/match/GameController.h"

namespace game {

using namespace engine;

namespace {

// Writes `value` into the label, pulsing it when the shown text changes.
void ShowCounter(const Ref<Text>& label, int value) {
    if (!label) return;
    std::string text = std::to_string(value);
    // The comparison has to come before SetText. UpCanvas rewrites both counters whenever either
    // may have changed, and this keeps the unchanged one from pulsing.
    if (label->GetText() != text)
        if (auto* pulse = label->GetComponent<Animator>()) pulse->Play("PingPong");
    label->SetText(std::move(text));
}

}  // namespace

void CanvasManager::OnCreate() {
    // Set at creation rather than at start because the fighters' bars look the HUD up in their own
    // OnStart to move under it.
    canvas = this;
    MatchEvents::Subscribe(*this, *this);
}

void CanvasManager::OnDestroy() { MatchEvents::Unsubscribe(*this); }

void CanvasManager::OnWaitingForPlayers(int fighters) {
    if (!startingСount) return;
    // The label appears with the first count and then only changes its number.
    if (fighters == 1) startingСount->GetObject().SetActive(true);
    startingСount->SetText("WAITING FOR PLAYERS...\n" + std::to_string(fighters));
}

void CanvasManager::OnCountdown() {
    // The label's animation controller stays disabled until now; enabling it plays the countdown.
    if (startingСount)
        if (auto* countdown = startingСount->GetComponent<Animator>()) countdown->SetEnabled(true);
}

void CanvasManager::OnCountdownEnded() {
    if (gamePlayUI) gamePlayUI->SetActive(true);
    UpCanvas();
}

void CanvasManager::OnCountersChanged() { UpCanvas(); }

void CanvasManager::OnMatchOver() {
    if (EndScreen) EndScreen->SetActive(true);
}

void CanvasManager::OnStart() {
    UpCanvas();
    if (money) money->SetText(std::to_string(Base::money));
    GameController* gc = GameController::gController.Get();
    if (gc && gc->isEndlessBullets && ammo) ammo->SetText("∞");
}

void CanvasManager::OnFrame() {
    if (!fps) return;
    // Unscaled time keeps the figure a real frame rate when game time is slowed or paused.
    const int perSecond = FramesPerSecond(Time::UnscaledDeltaTime());
    // A frame without duration gives -1 and leaves the previous number on the label.
    if (perSecond >= 0) fps->SetText(std::to_string(perSecond));
}

int CanvasManager::FramesPerSecond(float seconds) {
    // Written as a negated test so that a NaN is turned away along with zero and negative
    // durations.
    if (!(seconds > 0.0f)) return -1;
    // 1/60 has no exact float; without the nudge a true 60 Hz frame reads 59.99999 and shows 59.
    // The nudge (a millionth) is far below any real difference between two frame rates.
    const double rate = 1.0 / static_cast<double>(seconds) * (1.0 + 1e-6);
    // Converting a double beyond the int range is undefined, so the cap comes before the cast: a
    // frame of 1e-10 s gives a rate of about 1e10 and returns 2147483647.
    if (rate >= 2147483647.0) return 2147483647;
    return static_cast<int>(rate);
}

void CanvasManager::UpCanvas() {
    GameController* gc = GameController::gController.Get();
    // Without a controller both counters keep the text they have.
    if (!gc) return;
    ShowCounter(enemys, static_cast<int>(gc->players.size()));
    ShowCounter(coins, gc->coins);
}

void CanvasManager::TapStart() {
    if (startScreen) startScreen->SetActive(false);
    // The spawn routine is started on the controller, not on the HUD.
    if (GameController* gc = GameController::gController.Get()) gc->StartRoutine(gc->StartSpawn());
}

void CanvasManager::OnEditNickName() {
    if (editNickUI) editNickUI->SetActive(true);
}

// Reloads the level without storing the live coins or saving, unlike the end screen's NextButton.
void CanvasManager::Restart() { SceneManager::LoadScene(SceneManager::ActiveSceneName()); }

void CanvasManager::Register(Registry& r) {
    r.Component<CanvasManager>("CanvasManager")
        .Field("ammo", &CanvasManager::ammo)
        .Field("enemys", &CanvasManager::enemys)
        .Field("coins", &CanvasManager::coins)
        .Field("startScreen", &CanvasManager::startScreen)
        .Field("editNickUI", &CanvasManager::editNickUI)
        .Field("EndScreen", &CanvasManager::EndScreen)
        .Field("gamePlayUI", &CanvasManager::gamePlayUI)
        .Field("startingСount", &CanvasManager::startingСount)
        .Field("money", &CanvasManager::money)
        .Field("fps", &CanvasManager::fps)
        .Method("UpCanvas", &CanvasManager::UpCanvas)
        .Method("TapStart", &CanvasManager::TapStart)
        .Method("OnEditNickName", &CanvasManager::OnEditNickName)
        .Method("Restart", &CanvasManager::Restart);
}

}  // namespace game
