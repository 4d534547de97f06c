/*
 * Chooses quality and scale from frame times by moving an index along a ladder of steps. AddFrame
 * gathers times in a window: QuickLook can jump several steps down while it fills, and Decide
 * moves at most one step once it is full. Both change steps through Move, which empties the window
 * and starts the settling count, so times from two steps are never judged together.
 */
#include "engine/render/AutoRenderScale.h"

#include <algorithm>
#include <cmath>

namespace engine {

AutoRenderScale::AutoRenderScale(RenderQuality top) : AutoRenderScale(top, Config{}) {}

AutoRenderScale::AutoRenderScale(RenderQuality top, Config config) : config_(config) {
    config_.windowFrames = std::max(config_.windowFrames, 1);
    config_.upWindows = std::max(config_.upWindows, 1);
    // Needs windowFrames already corrected; the upper bound keeps QuickLook from reaching back
    // before the window's start.
    config_.quickFrames = std::clamp(config_.quickFrames, 1, config_.windowFrames);
    config_.settleFrames = std::max(config_.settleFrames, 0);
    for (float s : {1.0f, 0.85f, kLegibleFloor}) ladder_.push_back({top, s});
    for (int q = static_cast<int>(top) - 1; q >= 0; --q)
        ladder_.push_back({static_cast<RenderQuality>(q), kLegibleFloor});
    for (float s : {0.6f, kLowestScale}) ladder_.push_back({RenderQuality::Low, s});
    upWait_.assign(ladder_.size(), config_.upWindows);
    window_.reserve(static_cast<std::size_t>(config_.windowFrames));
    quick_.reserve(static_cast<std::size_t>(config_.quickFrames));
}

float AutoRenderScale::RelativeCost(int step) const {
    const Step& s = ladder_[static_cast<std::size_t>(step)];
    // Scale shrinks both width and height, hence the square: high at 0.7 costs 0.49.
    return PresetCost(s.quality) * s.scale * s.scale;
}

RenderSettings AutoRenderScale::Current() const {
    RenderSettings s;
    s.quality = ladder_[static_cast<std::size_t>(step_)].quality;
    s.scale = ladder_[static_cast<std::size_t>(step_)].scale;
    return s;
}

bool AutoRenderScale::AddFrame(float ms) {
    if (settle_ > 0) {
        --settle_;
        return false;
    }
    window_.push_back(ms);
    const int seen = static_cast<int>(window_.size());
    if (seen < config_.windowFrames) return seen % config_.quickFrames == 0 && QuickLook();
    std::sort(window_.begin(), window_.end());
    // Nearest rank: 30 frames give index 28, the second largest, so a single hitch does not count.
    const auto rank =
        static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(window_.size()))) - 1;
    const float p95 = window_[rank];
    window_.clear();
    const int before = step_;
    Decide(p95);
    return step_ != before;
}

bool AutoRenderScale::QuickLook() {
    const int last = static_cast<int>(ladder_.size()) - 1;
    if (step_ >= last) return false;
    // Works on a copy because nth_element reorders, and the next look needs the window in arrival
    // order.
    quick_.assign(window_.end() - config_.quickFrames, window_.end());
    auto mid = quick_.begin() + static_cast<std::ptrdiff_t>(quick_.size() / 2);
    std::nth_element(quick_.begin(), mid, quick_.end());
    const float median = *mid;
    if (median <= config_.targetMs) return false;
    // The first step the model says holds the target; the model is optimistic, so the next
    // look goes on down if it does not.
    int to = step_ + 1;
    // From high at scale 1, a 33 ms median predicts 23.8 ms at 0.85 and 16.2 at 0.7, so it jumps
    // two steps.
    const float here = RelativeCost(step_);
    while (to < last && median * RelativeCost(to) / here > config_.targetMs) ++to;
    StepDown(to);
    window_.clear();
    return true;
}

void AutoRenderScale::Decide(float p95) {
    if (windowsSinceUp_ >= 0) ++windowsSinceUp_;
    if (p95 > config_.targetMs) {
        goodWindows_ = 0;
        if (step_ + 1 >= static_cast<int>(ladder_.size())) return;
        StepDown(step_ + 1);
        return;
    }
    // At 0.85, a p95 of 11 ms is under 11.67 but predicts 15.2 at full scale, over the 15.0
    // allowed, so the climb is refused.
    if (step_ == 0 || p95 >= config_.targetMs * config_.raiseBelow ||
        p95 * RelativeCost(step_ - 1) / RelativeCost(step_) > config_.targetMs * config_.raiseFits) {
        goodWindows_ = 0;
        return;
    }
    if (++goodWindows_ < upWait_[static_cast<std::size_t>(step_ - 1)]) return;
    Move(step_ - 1);
    windowsSinceUp_ = 0;
}

void AutoRenderScale::StepDown(int to) {
    // The step we climbed to did not hold: wait longer before trying it again.
    if (windowsSinceUp_ >= 0 && windowsSinceUp_ <= config_.failWindows) {
        // step_ is still the step being left, so this must come before Move.
        int& wait = upWait_[static_cast<std::size_t>(step_)];
        wait = std::min(wait * 2, config_.maxUpWindows);
    }
    Move(to);
    windowsSinceUp_ = -1;
}

void AutoRenderScale::Move(int to) {
    step_ = to;
    goodWindows_ = 0;
    settle_ = config_.settleFrames;
    window_.clear();
    ++changes_;
}

}  // namespace engine
