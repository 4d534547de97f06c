/*
 * Runs a scene change as a small state machine held in static state, so one fade exists per
 * process. Begin checks the request and blocks the old scene's input, Update moves the cover and
 * asks SceneManager for the load at full cover, and AfterLoad starts the uncovering once that load
 * has been applied or refused. Update does nothing in Loading, so a frame loop that left out
 * AfterLoad would stay covered. Reset drops the fade from whichever phase it is in.
 */
#include "engine/data/SceneFade.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/data/SceneManager.h"

namespace engine {

const char* FadePhaseName(FadePhase phase) {
    switch (phase) {
        case FadePhase::Idle:
            return "idle";
        case FadePhase::Out:
            return "out";
        case FadePhase::Loading:
            return "loading";
        case FadePhase::In:
            return "in";
    }
    return "?";
}

bool SceneFade::Begin(std::string_view scene, Color color, float multiplier) {
    if (Active()) {
        Log::Debug("scene fade to \"" + std::string(scene) + "\" ignored: the fade to \"" +
                   target_ + "\" is still running");
        return false;
    }
    if (!(multiplier > 0.0f) || !std::isfinite(multiplier)) {
        Log::Error("scene fade to \"" + std::string(scene) + "\" refused: the multiplier " +
                   std::to_string(multiplier) + " is not a positive number");
        return false;
    }
    if (std::string why = SceneManager::CheckSceneName(scene); !why.empty()) {
        Log::Error("scene fade refused: " + why);
        return false;
    }
    phase_ = FadePhase::Out;
    amount_ = 0.0f;
    progress_ = 0.0f;
    multiplier_ = multiplier;
    color_ = color;
    target_ = std::string(scene);
    // Remembered so that AfterLoad can tell a refused load, where this scene is still the active
    // one, and give its input back.
    from_ = SceneManager::Active();
    if (from_) from_->SetInputBlocked(true);
    return true;
}

Color SceneFade::Cover() { return {color_.r, color_.g, color_.b, color_.a * amount_}; }

void SceneFade::Update(float realDelta) {
    // A bad time counts as no time passed: a NaN in progress_ would make progress_ < 1 false and
    // end the half at once.
    if (realDelta < 0.0f || !std::isfinite(realDelta)) realDelta = 0.0f;
    switch (phase_) {
        case FadePhase::Idle:
        case FadePhase::Loading:
            return;
        case FadePhase::Out:
            progress_ += realDelta * multiplier_;
            // Clamped for the overshoot of the last step: at multiplier 2 and 0.3 s a frame,
            // progress_ goes 0.6, 1.2 and the cover 0.6, 1.
            amount_ = progress_ < 1.0f ? progress_ : 1.0f;
            if (progress_ < 1.0f) return;
            phase_ = FadePhase::Loading;
            // Checked at Begin; a scene file removed since is refused here and AfterLoad fades
            // back in over the old scene.
            SceneManager::LoadScene(target_);
            return;
        case FadePhase::In:
            progress_ += realDelta * multiplier_;
            amount_ = progress_ < 1.0f ? 1.0f - progress_ : 0.0f;
            if (progress_ < 1.0f) return;
            phase_ = FadePhase::Idle;
            amount_ = 0.0f;
            ++completed_;
            return;
    }
}

void SceneFade::AfterLoad() {
    if (phase_ != FadePhase::Loading) return;
    Scene* now = SceneManager::Active();
    if (now == from_ && from_) {
        Log::Error("scene fade: \"" + target_ + "\" did not load; fading back in over \"" +
                   SceneManager::ActiveSceneName() + "\"");
        from_->SetInputBlocked(false);
    }
    from_ = nullptr;
    phase_ = FadePhase::In;
    progress_ = 0.0f;
    amount_ = 1.0f;
}

void SceneFade::Reset() {
    if (from_ && from_ == SceneManager::Active()) from_->SetInputBlocked(false);
    phase_ = FadePhase::Idle;
    amount_ = 0.0f;
    progress_ = 0.0f;
    multiplier_ = 1.0f;
    target_.clear();
    from_ = nullptr;
}

}  // namespace engine
