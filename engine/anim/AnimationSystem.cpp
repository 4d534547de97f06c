/*
 * Runs the animation phase over a flat list of registered animators. A removal during the pass
 * blanks the entry and leaves the compaction until the walk is over, so the indices in use stay
 * right when event code destroys animators. The wasLive flag stored on one pass tells the animator
 * on the next whether it is resuming after a pause.
 */
#include "engine/anim/AnimationSystem.h"

#include <algorithm>

#include "engine/anim/Animator.h"
#include "engine/core/Time.h"

namespace engine {

void AnimationSystem::Add(Animator* a) { entries_.push_back({a, false}); }

void AnimationSystem::Remove(Animator* a) {
    for (Entry& e : entries_)
        if (e.animator == a) e.animator = nullptr;
    if (iterating_) {
        dirty_ = true;
        return;
    }
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.animator; }),
                   entries_.end());
}

std::size_t AnimationSystem::Count() const {
    std::size_t n = 0;
    // Entries blanked during a pass stay in the list until it ends, so they are skipped here.
    for (const Entry& e : entries_) n += e.animator != nullptr;
    return n;
}

void AnimationSystem::Animate(float delta) {
    iterating_ = true;
    // Animators made by an event during this pass start next frame.
    const std::size_t n = entries_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Animator* a = entries_[i].animator;
        if (!a) continue;
        const bool live = a->IsActiveAndEnabled() && a->IsStarted();
        if (live) a->Animate(delta, Time::UnscaledDeltaTime(), entries_[i].wasLive);
        // Index again: an event may have added animators and moved the list.
        entries_[i].wasLive = live;
    }
    iterating_ = false;
    if (dirty_) {
        dirty_ = false;
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.animator; }),
                       entries_.end());
    }
}

}  // namespace engine
