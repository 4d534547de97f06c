#pragma once

// The game's side of the autopilot (--autopilot). The engine's bot is generic: the level's data
// names its start control and arena (AutopilotHints in assets/scenes/Level.json), and this hook
// tells it where the player's fighter is. What the player's fighter should do beyond running
// about (heading for an opponent when a ball is ready) is decided here, on the game side.

namespace app {

// Hands the bot the game's player locator; call once, after the game is registered.
void InstallPlayerAutopilot();

}  // namespace app
