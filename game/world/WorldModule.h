#pragma once

namespace engine {
class Registry;
}

namespace game {

// Registers the arena's own objects (coins, breakable props, self-removing effects) with scene
// data. They hear the match through MatchEvents and tell it of what they count the same way.
void RegisterWorld(engine::Registry& r);

}  // namespace game
