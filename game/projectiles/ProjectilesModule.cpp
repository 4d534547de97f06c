#include "game/projectiles/ProjectilesModule.h"

#include "engine/data/Registry.h"

namespace game {

void RegisterProjectiles(engine::Registry& /*r*/) {
    // No projectile types yet: balls come with throwing.
}

}  // namespace game
