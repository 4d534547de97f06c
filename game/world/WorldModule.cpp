/*
 * Enters the four world components in the registry through their own Register methods; another
 * component of this folder needs its call here.
 */
#include "game/world/WorldModule.h"

#include "engine/data/Registry.h"
#include "game/world/CoinController.h"
#include "game/world/DestructionControl.h"
#include "game/world/InstanceVFX.h"
#include "game/world/ParticlesAutoClean.h"

namespace game {

void RegisterWorld(engine::Registry& r) {
    ParticlesAutoClean::Register(r);
    InstanceVFX::Register(r);
    CoinController::Register(r);
    DestructionControl::Register(r);
}

}  // namespace game
