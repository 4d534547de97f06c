#pragma once

// The animation phase of a scene: every live animator, in creation order, once per frame after
// every OnFrame (SceneSystem::Animate).

#include <vector>

#include "engine/core/Scene.h"

namespace engine {

class Animator;

class AnimationSystem : public SceneSystem {
public:
    explicit AnimationSystem(Scene& scene) : SceneSystem(scene) { entries_.reserve(32); }

    void Animate(float delta) override;

    void Add(Animator* a);
    void Remove(Animator* a);
    std::size_t Count() const;

private:
    struct Entry {
        Animator* animator;
        bool wasLive;  // updated in the last animation phase: a restart follows a pause
    };
    std::vector<Entry> entries_;
    bool iterating_ = false;
    bool dirty_ = false;
};

}  // namespace engine
