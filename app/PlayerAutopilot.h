#pragma once

// The game's side of the autopilot (--autopilot). The engine's bot is generic: the level's data
// names its start control and arena (AutopilotHints in assets/scenes/Level.json), and this hook
// tells it where the player's fighter is and what to run at: the nearest opponent while a ball is
// in the hand, away from it while the hand is empty. Those decisions stay here, on the game side.

namespace app {

// Hands the bot the game's player locator; call once, after the game is registered.
void InstallPlayerAutopilot();

}  // namespace app
