#pragma once

// The "match" section of the run report (--report): what a person would read off the screen and
// what the game holds about the match, so that an unattended run can be checked and replayed.

#include <cstdint>
#include <string>

namespace engine {
class App;
}

namespace app {

// Adds the section, and the "effects" section of every scene (effects alive and left behind, and
// the showcase's last effect); call once, after the game is registered.
void AddMatchReportSection();

// Watches every frame for the end of the match (one fighter left, or the player's fighter down)
// and keeps the match clock and the game seconds of the first frame that sees it, which the
// section's `end` then reports as `atClock` and `atGameSeconds`, and tells the app that the run's
// outcome is settled (App::MarkEnded: --stop-after-end). Call once, after App::Start.
//
// It also follows the fight from the moment the match starts: the fewest fighters in play, the
// balls thrown and the longest stretch without a throw, and whether the player's fighter is
// still up; the section's `fight` holds them, and DescribeFight says them in one phrase.
void WatchMatchEnd(engine::App& app);

// "a fight from 3.1 s: 8 fighters, 7 still in (never fewer), the player up, 75 balls thrown,
// at most 2.1 s without one"; "no fight" before its start, empty outside a level.
std::string DescribeFight();

// The benchmark's seed on the default level. Its match stays a fight through the benchmark's 30
// seconds and beyond (6 of the 8 fighters still in at 30 s, 5 at 40 s, the player's fighter up
// all along), so that the figures measure a fight rather than the end screen; the level's fight
// test fails when a change to the match makes that stop being true.
inline constexpr std::uint64_t kBenchmarkFightSeed = 2;

}  // namespace app
