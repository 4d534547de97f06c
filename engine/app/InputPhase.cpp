#include "engine/app/InputPhase.h"

#include <string>

#include "engine/core/Log.h"

namespace engine {

void InputPhaseQueue::Post(Scene& scene, std::function<void(Scene&)> work) {
    scene.System<InputPhaseQueue>().pending_.push_back(std::move(work));
}

void InputPhaseQueue::ProcessInput() {
    if (pending_.empty()) return;
    // What a tap's method posts in turn waits for the next frame.
    running_.swap(pending_);
    for (auto& work : running_) work(GetScene());
    running_.clear();
}

void InputPhaseQueue::BlockInput() {
    if (pending_.empty()) return;
    Log::Error(std::to_string(pending_.size()) +
               " queued input action(s) dropped: the scene's input is blocked (a scene fade runs)");
    pending_.clear();
}

}  // namespace engine
