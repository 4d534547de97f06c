#pragma once

// The "match" section of the run report (--report): what a person would read off the screen and
// what the game holds about the match, so that an unattended run can be checked and replayed.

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
void WatchMatchEnd(engine::App& app);

}  // namespace app
