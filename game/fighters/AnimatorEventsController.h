#pragma once

#include "engine/core/Core.h"

namespace engine {
class Registry;
}

namespace game {

class MovingControl;

// Sits on a fighter's body model: passes the throw animation's release event on to the fighter
// and turns the model into a limp body when the fighter dies.
class AnimatorEventsController : public engine::Component {
public:
    engine::Ref<MovingControl> mc;
    bool isPlayer = false;

    // Game seconds an opponent's limp body lies before it is removed; the player's stays.
    static constexpr float kOpponentBodyLifetime = 2.0f;

    void OnStart() override;

    // Release event of the throw animation.
    void Attack();
    // Called by the dying fighter just before the model is detached from it: every bone body
    // dynamic with its collider on, the animation off; an opponent's body is removed 2 s later.
    void RegDollActivate();

    static void Register(engine::Registry& r);
};

}  // namespace game
