#pragma once

namespace engine {
class Registry;
}

namespace game {

// Registers the thrown objects (the ball) with scene data. The ball sits above the fighters: the
// fighter lets go of it through an interface the fighters layer declares, never by naming it.
void RegisterProjectiles(engine::Registry& r);

}  // namespace game
