#include "engine/core/Time.h"

#include <string>

#include "engine/core/Log.h"

namespace engine {

void Time::SetFixedDeltaTime(float step) {
    // The step length comes from the project settings: a bad value is content, not a crash.
    if (!(step > 0.0f)) {
        Log::Error("physics step length " + std::to_string(step) + " is not positive; kept " +
                   std::to_string(fixedDeltaTime_));
        return;
    }
    fixedDeltaTime_ = step;
}

void Time::BeginFrame(float unscaledDelta) {
    if (unscaledDelta < 0.0f) unscaledDelta = 0.0f;
    unscaledDeltaTime_ = unscaledDelta;
    deltaTime_ = unscaledDelta * timeScale_;
    frameDelta_ = deltaTime_;
    gameTime_ += deltaTime_;
    realTime_ += unscaledDelta;
    ++frameCount_;
}

void Time::Reset() {
    deltaTime_ = unscaledDeltaTime_ = frameDelta_ = 0.0f;
    fixedDeltaTime_ = 0.02f;
    timeScale_ = 1.0f;
    gameTime_ = realTime_ = 0.0;
    frameCount_ = 0;
}

}  // namespace engine
