#include "engine/render/AutoRenderScale.h"

#include <algorithm>
#include <cmath>

namespace engine {

AutoRenderScale::AutoRenderScale(RenderQuality top) : AutoRenderScale(top, Config{}) {}

AutoRenderScale::AutoRenderScale(RenderQuality top, Config config) : config_(config) {
    config_.windowFrames = std::max(config_.windowFrames, 1);
    config_.upWindows = std::max(config_.upWindows, 1);
    for (float s : {1.0f, 0.85f, kLegibleFloor}) ladder_.push_back({top, s});
    for (int q = static_cast<int>(top) - 1; q >= 0; --q)
        ladder_.push_back({static_cast<RenderQuality>(q), kLegibleFloor});
    for (float s : {0.6f, kLowestScale}) ladder_.push_back({RenderQuality::Low, s});
    upWait_.assign(ladder_.size(), config_.upWindows);
    window_.reserve(static_cast<std::size_t>(config_.windowFrames));
}

RenderSettings AutoRenderScale::Current() const {
    RenderSettings s;
    s.quality = ladder_[static_cast<std::size_t>(step_)].quality;
    s.scale = ladder_[static_cast<std::size_t>(step_)].scale;
    return s;
}

bool AutoRenderScale::AddFrame(float ms) {
    window_.push_back(ms);
    if (static_cast<int>(window_.size()) < config_.windowFrames) return false;
    std::sort(window_.begin(), window_.end());
    const auto rank =
        static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(window_.size()))) - 1;
    const float p95 = window_[rank];
    window_.clear();
    if (skipWindow_) {
        skipWindow_ = false;
        return false;
    }
    const int before = step_;
    Decide(p95);
    return step_ != before;
}

void AutoRenderScale::Decide(float p95) {
    if (windowsSinceUp_ >= 0) ++windowsSinceUp_;
    if (p95 > config_.targetMs) {
        goodWindows_ = 0;
        if (step_ + 1 >= static_cast<int>(ladder_.size())) return;
        // The step we climbed to did not hold: wait longer before trying it again.
        if (windowsSinceUp_ >= 0 && windowsSinceUp_ <= config_.failWindows) {
            int& wait = upWait_[static_cast<std::size_t>(step_)];
            wait = std::min(wait * 2, config_.maxUpWindows);
        }
        Move(step_ + 1);
        windowsSinceUp_ = -1;
        return;
    }
    if (p95 >= config_.targetMs * config_.raiseBelow || step_ == 0) {
        goodWindows_ = 0;
        return;
    }
    if (++goodWindows_ < upWait_[static_cast<std::size_t>(step_ - 1)]) return;
    Move(step_ - 1);
    windowsSinceUp_ = 0;
}

void AutoRenderScale::Move(int to) {
    step_ = to;
    goodWindows_ = 0;
    skipWindow_ = true;
    ++changes_;
}

}  // namespace engine
