#pragma once

// The "match" section of the run report (--report): what a person would read off the screen and
// what the game holds about the match, so that an unattended run can be checked and replayed.

namespace app {

// Adds the section, and the "effects" section of every scene (effects alive and left behind, and
// the showcase's last effect); call once, after the game is registered.
void AddMatchReportSection();

}  // namespace app
