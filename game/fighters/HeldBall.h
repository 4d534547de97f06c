#pragma once

#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace engine {
class SceneObject;
}

namespace game {

class MovingControl;

// What a fighter's hand needs of the ball it grows and releases. The projectile implements it on
// its component, so the fighter finds it with GetComponent<HeldBall>() without knowing the type.
class HeldBall {
public:
    virtual ~HeldBall() = default;

    // The fighter that made the ball; set at its creation.
    virtual void SetThrower(engine::Ref<MovingControl> thrower) = 0;
    // Whether an aimed release has handed the ball a target already.
    virtual bool HasTarget() const = 0;
    // Aimed release: the ball follows `points` (copied) and then homes in on `target`.
    virtual void Aim(const std::vector<engine::Vector3>& points, engine::Ref<engine::SceneObject> target) = 0;
    // World units per second of a straight throw.
    virtual float LaunchSpeed() const = 0;
    // The ball's own behaviour (its flight step), off while it is held.
    virtual void SetBehaviourEnabled(bool on) = 0;
};

}  // namespace game
