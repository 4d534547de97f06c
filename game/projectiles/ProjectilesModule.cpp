/*
 * Passes the registry to Ball, which binds its own fields.
 */
#include "game/projectiles/ProjectilesModule.h"

#include "engine/data/Registry.h"
#include "game/projectiles/Ball.h"

namespace game {

void RegisterProjectiles(engine::Registry& r) { Ball::Register(r); }

}  // namespace game
