#pragma once

#include <cstdint>

namespace engine {

// Frame clock of the running scene. Game time is scaled by the time scale; real time is not.
// The loop writes these at the start of each frame; game code only reads them (and the time scale).
class Time {
public:
    static float DeltaTime() { return deltaTime_; }                  // game seconds of this frame
    static float UnscaledDeltaTime() { return unscaledDeltaTime_; }  // real seconds of this frame
    static float FixedDeltaTime() { return fixedDeltaTime_; }        // physics step length
    static float TimeScale() { return timeScale_; }
    static double GameTime() { return gameTime_; }  // game seconds since the loop began
    static double RealTime() { return realTime_; }  // real seconds since the loop began
    static std::uint64_t FrameCount() { return frameCount_; }

    // 0 stops game time, physics and timed waits; real time goes on. Negative values clamp to 0.
    static void SetTimeScale(float scale) { timeScale_ = scale < 0.0f ? 0.0f : scale; }
    // A project setting; a value that is not positive is refused with an error (the old one stays).
    static void SetFixedDeltaTime(float step);

    // For the loop and tests only.
    static void BeginFrame(float unscaledDelta);
    static void SetStepDelta(float delta) { deltaTime_ = delta; }
    static void Reset();

private:
    static inline float deltaTime_ = 0.0f;
    static inline float unscaledDeltaTime_ = 0.0f;
    static inline float fixedDeltaTime_ = 0.02f;
    static inline float timeScale_ = 1.0f;
    static inline double gameTime_ = 0.0;
    static inline double realTime_ = 0.0;
    static inline std::uint64_t frameCount_ = 0;
    static inline float frameDelta_ = 0.0f;
    friend class Scene;
};

}  // namespace engine
