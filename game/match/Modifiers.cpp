/*
 * Binds the match tuning fields to the names under which scene data supplies them.
 */
#include "game/match/Modifiers.h"

#include "engine/data/Registry.h"

namespace game {

void Modifiers::Register(engine::Registry& r) {
    r.Record<Modifiers>("Modifiers")
        .Field("modForceBody", &Modifiers::modForceBody)
        .Field("maxPlayers", &Modifiers::maxPlayers);
}

}  // namespace game
