#pragma once

// A scene change behind a full-screen colour: the screen fades to the colour, the named scene is
// loaded once it is covered, and the colour fades away over the new scene.
//
// Each half takes 1 / multiplier seconds (multiplier 2: half a second to cover, the load, half a
// second to uncover). The fade runs on the frame's real (unscaled) time, so a paused game
// (time scale 0) still finishes its scene change; a headless run advances it by its fixed frame
// time, through the same phases a window goes through.
//
// Phases: Idle -> Out (the old scene runs on, its input blocked, the cover grows from 0 to 1)
// -> Loading (covered; the load is requested from the scene manager and applied at the end of that
// frame) -> In (the new scene runs and takes input, the cover shrinks from 1 to 0) -> Idle.
// A request while a fade runs is ignored (false, one debug line): the first one finishes.
// A load that the scene manager refuses (a bad file) fades back in over the old scene, whose
// input is given back.
//
// The app calls Update after the scene's frame and AfterLoad after the end-of-frame load; the
// window's interface pass draws Cover() over everything.

#include <string>
#include <string_view>

#include "engine/core/Math.h"

namespace engine {

class Scene;

enum class FadePhase { Idle, Out, Loading, In };

const char* FadePhaseName(FadePhase phase);

class SceneFade {
public:
    // Starts a fade into `scene`. False (logged) for a scene name the scene manager refuses or a
    // multiplier that is not a positive number; false (debug line) while a fade runs.
    static bool Begin(std::string_view scene, Color color, float multiplier);

    static FadePhase Phase() { return phase_; }
    static bool Active() { return phase_ != FadePhase::Idle; }
    // How much of the screen's colour is the fade's, 0..1.
    static float Amount() { return amount_; }
    // The colour to draw over the whole screen: the fade colour, its alpha times Amount().
    static Color Cover();
    static const std::string& TargetScene() { return target_; }
    // Seconds each half lasts at `multiplier`.
    static float HalfSeconds(float multiplier) { return 1.0f / multiplier; }
    // Fades that ran to the end (Idle again) in this process, for reports and tests.
    static int Completed() { return completed_; }

    // ---- for the app and tests ----
    // Advances by `realDelta` seconds after the active scene's frame.
    static void Update(float realDelta);
    // After the scene manager has applied the frame's pending load.
    static void AfterLoad();
    // Back to Idle, nothing requested (a new run, tests).
    static void Reset();

private:
    static inline FadePhase phase_ = FadePhase::Idle;
    static inline float amount_ = 0.0f;
    static inline float progress_ = 0.0f;
    static inline float multiplier_ = 1.0f;
    static inline Color color_{0.0f, 0.0f, 0.0f, 1.0f};
    static inline std::string target_;
    static inline Scene* from_ = nullptr;
    static inline int completed_ = 0;
};

}  // namespace engine
