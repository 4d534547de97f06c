#pragma once

#include <vector>

#include "engine/core/Core.h"
#include "game/fighters/HeldBall.h"

namespace engine {
class ParticleSystem;
class Registry;
}  // namespace engine

namespace game {

class MovingControl;

// The thrown ball. After an aimed release it moves itself, point after point of the arc it was
// given at a constant height, then straight at its target; after a straight release the physics
// moves it. Reaching a fighter it is either blocked from the front or makes a counted hit; any
// other contact of a released ball destroys it.
//
// One ball decides once: the first handling that blocks, hits or destroys it spends it, and the
// contacts it still gets in later physics steps of the same frame (before its destruction takes
// effect) do nothing. So one ball never costs more than one hit point, whatever the frame rate.
class Ball : public engine::Component, public HeldBall {
public:
    engine::Ref<MovingControl> control;      // the thrower
    std::vector<engine::Vector3> points;     // arc points still ahead, front first
    engine::Ref<engine::SceneObject> target;  // aimed at
    bool autoAim = false;                    // steering itself
    engine::Ref<engine::ParticleSystem> part;  // the trail
    float dist = 0.5f;   // arrival distance for arc points and the target, world units
    float speed = 10.0f;  // world units per second, aimed steering and straight launch alike

    // The physics layers whose collisions a frontal block switches off for good. Balls lie on
    // the first and limp bodies on the second, so the switch only lets later balls through
    // corpses; living fighters stay on the default layer and keep being hit.
    static constexpr int kBallLayer = 8;
    static constexpr int kLimpBodyLayer = 9;
    // Where a homing ball aims above its target's origin.
    static constexpr float kTargetHeight = 1.0f;

    void OnStart() override;
    void OnFrame() override;
    void OnContact(const engine::Contact& contact) override;

    // Block or counted hit on the fighter object `other`.
    void CheckAngle(engine::SceneObject* other);
    // Blocked, counted, or destroyed by a contact: nothing more happens to it.
    bool IsSpent() const { return spent_; }

    void SetThrower(engine::Ref<MovingControl> thrower) override { control = thrower; }
    bool HasTarget() const override { return static_cast<bool>(target); }
    void Aim(const std::vector<engine::Vector3>& arc, engine::Ref<engine::SceneObject> aimed) override;
    float LaunchSpeed() const override { return speed; }
    void SetBehaviourEnabled(bool on) override { SetEnabled(on); }

    static void Register(engine::Registry& r);

private:
    bool spent_ = false;
};

}  // namespace game
