/*
 * Binds the tuning values of an opponent to the names under which scene data sets them.
 */
#include "game/match/EnemyMod.h"

#include "engine/data/Registry.h"

namespace game {

void EnemyMod::Register(engine::Registry& r) {
    r.Record<EnemyMod>("EnemyMod")
        .Field("dist", &EnemyMod::dist)
        .Field("minAttackDist", &EnemyMod::minAttackDist)
        .Field("randomValue", &EnemyMod::randomValue)
        .Field("timeNext", &EnemyMod::timeNext);
}

}  // namespace game
