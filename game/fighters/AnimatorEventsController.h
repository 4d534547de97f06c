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

    void OnStart() override;

    // Release event of the throw animation.
    void Attack();
    // Called by the dying fighter just before the model is detached from it. The model stays as
    // the animation left it until limp bodies exist.
    void RegDollActivate();

    static void Register(engine::Registry& r);
};

}  // namespace game
