#pragma once

#include "engine/core/Core.h"

namespace engine {
class Joystick;
class Registry;
class SpriteRenderer;
}  // namespace engine

namespace game {

class MovingControl;

// The player's fighter: the stick becomes the requested direction once per physics step while
// the match runs; owns the attack-radius ring.
class PlayerController : public engine::Component {
public:
    engine::Ref<MovingControl> _movingControl;
    engine::Ref<engine::Joystick> joy;
    // Set at creation and never cleared: after the player's death it reads as missing.
    static inline engine::Ref<PlayerController> player;
    engine::Ref<engine::SpriteRenderer> radius;  // the attack-radius ring
    float modRad = 1.0f;                         // ring scale factor per growth

    // The ring's scale per unit of attack radius at start.
    static constexpr float kRingPerRadius = 0.66f;

    void OnCreate() override;
    void OnStart() override;
    void OnPhysicsStep() override;

    // Ring growth after a counted hit of the player; run it on the player.
    engine::Routine NewRadiusSize();

    static void Register(engine::Registry& r);
};

}  // namespace game
