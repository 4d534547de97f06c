#include "game/ui/PauseMenu.h"

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/data/Registry.h"
#include "engine/input/Input.h"
#include "engine/ui/UiSystem.h"
#include "game/match/GameController.h"
#include "game/ui/CanvasManager.h"

namespace game {

using namespace engine;

bool PauseMenu::CanPause() const {
    const GameController* gc = GameController::gController.Get();
    if (!gc || !gc->isStart) return false;
    if (const CanvasManager* hud = CanvasManager::canvas.Get()) {
        if (hud->EndScreen && hud->EndScreen->ActiveSelf()) return false;
        if (hud->editNickUI && hud->editNickUI->ActiveSelf()) return false;
    }
    return true;
}

void PauseMenu::OnFrame() {
    if (!panel) return;
    // A pad's Start is the pause button of every console game: it opens the panel and closes it.
    // The interface never uses it, so it needs no asking.
    const bool start = Input::GetGamepadButtonDown(GamepadButton::Start);
    const bool cancel = Input::GetButtonDown("Cancel");
    if (paused_) {
        if (start) Resume();
        return;
    }
    if (!start) {
        if (!cancel) return;
        if (const UiSystem* ui = UiSystem::Current(); ui && ui->CancelHandled()) return;
    }
    if (CanPause()) Pause();
}

void PauseMenu::Pause() {
    if (paused_ || !panel) return;
    paused_ = true;
    savedTimeScale_ = Time::TimeScale();
    Time::SetTimeScale(0.0f);
    panel->SetActive(true);
    Log::Debug("pause: game time stopped");
}

void PauseMenu::Resume() {
    if (!paused_) return;
    paused_ = false;
    // What was in force before the pause (the game may run slowed, or be held by the SDK).
    Time::SetTimeScale(savedTimeScale_);
    if (panel) panel->SetActive(false);
    Log::Debug("pause: resumed");
}

void PauseMenu::RestartLevel() {
    Resume();
    if (CanvasManager* hud = CanvasManager::canvas.Get()) hud->Restart();
}

void PauseMenu::Quit() {
    Resume();
    Application::Quit();
}

void PauseMenu::OnDestroy() {
    // A scene unloaded while paused must not leave the next one frozen.
    if (paused_) Time::SetTimeScale(savedTimeScale_);
    paused_ = false;
}

void PauseMenu::Register(Registry& r) {
    r.Component<PauseMenu>("PauseMenu")
        .Field("panel", &PauseMenu::panel)
        .Method("Pause", &PauseMenu::Pause)
        .Method("Resume", &PauseMenu::Resume)
        .Method("RestartLevel", &PauseMenu::RestartLevel)
        .Method("Quit", &PauseMenu::Quit);
}

}  // namespace game
