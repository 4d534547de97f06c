#pragma once

// Work for a frame's input phase, queued before the frame. The script and the autopilot decide in
// the app's input hook, before Scene::RunFrame; a tap posted here runs where a real click's
// binding runs: inside the frame, after its clock has moved on and its due starts have run, right
// after the user interface has handled the frame's pointers, before any physics step. So the
// method a tap calls sees the same Time::GameTime() and the same scene as a finger's tap would.

#include <functional>
#include <vector>

#include "engine/core/Scene.h"

namespace engine {

class InputPhaseQueue final : public SceneSystem {
public:
    using SceneSystem::SceneSystem;

    // Runs `work` in the input phase of the next frame `scene` runs.
    static void Post(Scene& scene, std::function<void(Scene&)> work);

    void ProcessInput() override;
    // Work queued for a blocked scene is dropped, with one error line saying how much.
    void BlockInput() override;

private:
    std::vector<std::function<void(Scene&)>> pending_;
    std::vector<std::function<void(Scene&)>> running_;
};

}  // namespace engine
