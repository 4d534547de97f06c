#pragma once

// The automatic render scale: a ladder of steps from the chosen preset at full scale down to the
// low preset at the smallest scale, climbed down when frames run over their target and back up
// when there is room, without see-sawing between two steps.
//
// The ladder: the chosen preset at scales 1, 0.85 and 0.7 (the legible floor: text is drawn at
// full resolution, but fighters and balls are still read from the scene), then the cheaper
// presets at the floor, then low at 0.6 and 0.5.
//
// Decisions are taken on the frames since the last change:
//   - a quick look every `quickFrames` frames: when their median is over the target, most
//     frames miss it (a hitch or two cannot move a median), so it steps down at once, as far as
//     the cost model says it must: the work is taken to shrink with the pixels drawn and the
//     preset (`presetCost`), which a frame's fixed part only makes optimistic, so a jump never
//     goes below the step that would have held and a few looks finish the way down (from 33 ms
//     a frame to the bottom in about 40 frames where one step a window took 360);
//   - once per window of `windowFrames`, on the window's p95:
//     - over the target: one step down (a missed frame is what the player sees);
//     - under `raiseBelow` of the target for `upWindows` windows in a row: one step up. The
//       margin leaves room for the dearer step (from 0.85 to 1 the scene costs 1.38 times as
//       much). Each step costs more than the one below by its own factor (from low 0.5 to 0.6,
//       1.44; from low to medium, 1.45), so the window's p95 scaled by that factor must also
//       stay under `raiseFits` of the target: a step up whose frames would sit right at the
//       target, and go over it at the next hitch, is not taken;
//     - a step up that has to be taken back within `failWindows` windows doubles the windows
//       the next try at that step waits (up to `maxUpWindows`): a step that does not hold is
//       tried more and more rarely, so the scale settles instead of oscillating;
//   - the `settleFrames` frames right after a change are not judged: they hold the change's own
//     cost (the new render target, a preset's first draws).
// No clock is read here: it is fed frame times, so tests drive it with synthetic series.

#include <cstdint>
#include <vector>

#include "engine/render/RenderSettings.h"

namespace engine {

class AutoRenderScale {
public:
    struct Config {
        float targetMs = 1000.0f / 60.0f;
        int windowFrames = 30;
        float raiseBelow = 0.7f;
        float raiseFits = 0.9f;
        int upWindows = 4;
        int failWindows = 8;
        int maxUpWindows = 256;
        int quickFrames = 8;
        int settleFrames = 4;
    };
    struct Step {
        RenderQuality quality;
        float scale;
    };
    static constexpr float kLegibleFloor = 0.7f;
    static constexpr float kLowestScale = 0.5f;

    // What a frame's scene costs on a preset relative to high, at the same scale, for the quick
    // look's estimate (llvmpipe, one thread, 1280x720: 0.78 and 0.54 of high, fixed part and all).
    static float PresetCost(RenderQuality q) {
        return q == RenderQuality::High ? 1.0f : q == RenderQuality::Medium ? 0.8f : 0.55f;
    }

    explicit AutoRenderScale(RenderQuality top = RenderQuality::High);
    AutoRenderScale(RenderQuality top, Config config);

    // One frame's cost in milliseconds (its work, not the runner's pacing). True when the step
    // changed with it.
    bool AddFrame(float ms);

    RenderSettings Current() const;
    int StepIndex() const { return step_; }
    const std::vector<Step>& Ladder() const { return ladder_; }
    // Steps taken, down and up, since the start.
    std::uint64_t Changes() const { return changes_; }

    // The part of a frame to feed AddFrame. Where the swap may wait for the display (vsync on),
    // the wait would read as work: the scale would step down and never find the room to climb
    // back, since every frame then lasts a whole display period. So the swap is left out and
    // the frame counts up to it, with the GPU's queue drained just before (the caller's part).
    // Without vsync the swap is work like any other (a software rasteriser copies the picture
    // out in it). The runner's own pacing wait comes after and is never part of it.
    static float FrameWorkMs(float beforeSwapMs, float swapMs, bool swapMayWait) {
        return swapMayWait ? beforeSwapMs : beforeSwapMs + swapMs;
    }

private:
    void Decide(float p95);
    bool QuickLook();
    void StepDown(int to);
    void Move(int to);
    float RelativeCost(int step) const;

    Config config_;
    std::vector<Step> ladder_;
    std::vector<int> upWait_;  // windows of headroom needed before stepping up into step i
    std::vector<float> window_;
    std::vector<float> quick_;  // scratch for the quick look's median
    int step_ = 0;
    int goodWindows_ = 0;
    int windowsSinceUp_ = -1;  // -1: the last change was not a step up
    int settle_ = 0;           // frames still to pass unjudged after a change
    std::uint64_t changes_ = 0;
};

}  // namespace engine
