#pragma once

// Frame-time figures of a run: how long each frame took, split by stage, and what the renderer
// drew, kept for the whole run (after a short warm-up) for the report, and over the last second
// or so for the live overlay (F3).
//
// A frame's time is the interval from its start to the next frame's start: what the player
// sees. The stages split it: input and scripts, game update and physics, render submission,
// present or wait (the swap, and any time the runner spent pacing; whatever the other stages
// do not cover falls here). Percentiles are nearest-rank: p95 is the smallest recorded time
// that at least 95 % of the frames do not exceed.
//
// The run keeps every frame (36 bytes each, about 8 MB an hour at 60 frames a second) so that its
// percentiles are exact; ten minutes' worth is reserved up front (untouched, so it costs no
// memory until used), and a longer run grows it by doubling.

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace engine {

enum class FrameStage : int { Input = 0, Update, Render, Present };
inline constexpr int kFrameStageCount = 4;
const char* FrameStageName(FrameStage stage);

// What the renderer drew in a frame; zero headless.
struct FrameDrawCounts {
    std::uint32_t drawCalls = 0;
    std::uint32_t triangles = 0;
    std::uint32_t shadowCasters = 0;
    std::uint32_t pixels = 0;  // pixels of the 3D picture (its render target at render scale)
    std::uint32_t uiDraws = 0;     // the interface's draw calls (ImGui's draw commands)
    std::uint32_t uiTextures = 0;  // distinct textures those sampled
};

// Summary of one series of times, in milliseconds.
struct TimeFigures {
    std::uint64_t count = 0;
    double mean = 0, p50 = 0, p95 = 0, p99 = 0, max = 0;
    std::uint64_t over16 = 0;  // frames over 16.7 ms (a 60 Hz display's period)
    std::uint64_t over33 = 0;  // frames over 33.3 ms (30 Hz)
};

// Nearest-rank summary of `ms` (reordered in place). Empty: all zero.
TimeFigures Summarize(std::vector<float>& ms);

struct FrameRecord {
    float totalMs = 0;
    std::array<float, kFrameStageCount> stageMs{};
    FrameDrawCounts draws;
};

class FrameStats {
public:
    // Frames skipped at the start of a run: shader compiles, first uploads and caches warming
    // make them unlike the rest. A run shorter than twice this keeps its second half.
    static constexpr std::uint64_t kWarmupFrames = 30;
    // Frames the live figures cover.
    static constexpr std::size_t kLiveFrames = 120;

    FrameStats();

    // One finished frame. The first kWarmupFrames are counted but not kept.
    void Add(const FrameRecord& frame);
    void Clear();

    std::uint64_t FramesSeen() const { return seen_; }
    // Frames skipped as warm-up: kWarmupFrames, or half the run when it is short.
    std::uint64_t WarmupFrames() const;
    // The kept frames, oldest first (after the warm-up).
    std::vector<FrameRecord> Kept() const;

    TimeFigures Total() const;
    TimeFigures Stage(FrameStage stage) const;
    // The run's figures as the report's "frameTimes" section.
    nlohmann::ordered_json ToJson() const;

    // The last kLiveFrames frames (warm-up included), for the overlay.
    TimeFigures LiveTotal() const;
    // One or two lines for the overlay: fps, mean, p95, max, stage means, draw counts; written
    // into `out` without allocating once it has grown.
    void FormatLive(std::string& out) const;

private:
    std::uint64_t seen_ = 0;
    // Every frame from the first, kept until the warm-up is known; the report drops the head.
    std::vector<FrameRecord> frames_;
    std::array<FrameRecord, kLiveFrames> live_{};
    std::size_t liveCount_ = 0, liveNext_ = 0;
    mutable std::vector<float> scratch_;
};

}  // namespace engine
