#include "game/world/WorldModule.h"

#include "engine/data/Registry.h"

namespace game {

void RegisterWorld(engine::Registry& /*r*/) {
    // No world object types yet: coins, props and effects come with combat and rewards.
}

}  // namespace game
