#pragma once

namespace engine {
class Registry;
}

namespace game {

// Tuning of one match; the level scene supplies every value.
struct Modifiers {
    float modForceBody = 0.0f;  // push given to one bone of a limp body
    int maxPlayers = 0;         // fighters in the match, the player included

    static void Register(engine::Registry& r);
};

}  // namespace game
