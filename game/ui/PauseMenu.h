#pragma once

#include "engine/core/Core.h"

namespace engine {
class Registry;
}

namespace game {

// The pause panel of a match. Cancel (Escape, pad B) during the fight opens it, unless the
// interface used that key (a text edit ended, a panel's own cancel button), and so does a pad's
// Start, which also closes it again: game time stops (the
// time scale goes to 0, so the physics, the routines and the fighters stand still) and the panel's
// buttons resume, restart the level or quit. Its resume button is the panel's primary and cancel
// button in the scene, so Return or Escape again resumes; pads and the mouse drive it the same way.
// Nothing opens it before the countdown has ended or once the end screen or the nickname editor
// is up.
class PauseMenu : public engine::Component {
public:
    engine::Ref<engine::SceneObject> panel;

    void OnFrame() override;
    void OnDestroy() override;

    bool IsPaused() const { return paused_; }
    // Bound by the scene to the panel's buttons.
    void Pause();
    void Resume();
    void RestartLevel();
    void Quit();

    static void Register(engine::Registry& r);

private:
    bool CanPause() const;
    bool paused_ = false;
    float savedTimeScale_ = 1.0f;
};

}  // namespace game
