#pragma once

namespace engine {
class Registry;
}

namespace game {

// Tuning for one opponent, taken front first from GameController::eMod as opponents appear.
struct EnemyMod {
    float dist = 20.0f;
    float minAttackDist = 10.0f;
    float randomValue = 0.4f;
    float timeNext = 3.0f;  // carried by the data; opponents do not read it

    static void Register(engine::Registry& r);
};

}  // namespace game
