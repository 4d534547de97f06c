#pragma once

// The built-in benchmark (--benchmark): a seeded, unattended fight on the default level for a
// fixed stretch of game time, at a fixed game frame time so that every device plays the very
// same frames, with pacing off; then its frame figures and a one-line result. In a window it
// measures the whole frame (on SDL's offscreen driver where there is no display); with
// --headless, the simulation alone.
//
// Options given on the command line win over the benchmark's own: a seed, a length, a scene, a
// frame cap, vsync, the quality and the render scale can all be set to compare runs.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/app/CommandLine.h"

namespace engine {

inline constexpr std::uint64_t kBenchmarkSeed = 1;
inline constexpr double kBenchmarkSeconds = 30.0;

// Fills what the command line left open: the autopilot plays, `seed` (the game names the seed
// whose match stays a fight for the whole stretch), 30 game seconds (unless --frames or
// --seconds say otherwise), vsync off, no frame cap.
void ApplyBenchmarkDefaults(AppOptions& options, std::uint64_t seed = kBenchmarkSeed);

// The readable lines of a report's "frameTimes" section: frames, mean, p50, p95, p99, max, the
// frames over budget, the stages and the counts per frame. Empty when the section is not there.
std::string FormatFrameFigures(const nlohmann::ordered_json& frameTimes);

// "benchmark: window 1280x720, high scale 1.00, llvmpipe (...): 1800 frames, p50 7.91 ms, p95
// 9.20 ms, p99 11.0 ms, 126 fps mean, 0 over 16.7 ms"
struct BenchmarkFacts {
    std::string runner;  // "window" or "headless"
    int width = 0, height = 0;
    std::string render;  // "high, scale 1.00" or "high, auto (ended at low 0.60)"; empty headless
    std::string gl;      // the GL renderer; empty headless
    // What the run played, in the game's words ("8 fighters, 5 left, ..."); empty: not said.
    std::string played;
};
std::string BenchmarkResultLine(const nlohmann::ordered_json& frameTimes, const BenchmarkFacts& facts);

}  // namespace engine
