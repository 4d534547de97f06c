#pragma once

#include "engine/core/Core.h"

namespace engine {
class MeshRenderer;
class Registry;
class RigidBody;
}  // namespace engine

namespace game {

// A dropped coin that collects itself: half a second after its first frame, once its body is
// slower than 5 units per second and the player lives, it spins on the spot for 0.2 s, rises 3
// units while fading out over 0.5 s, and is counted into the match's money.
class CoinController : public engine::Component {
public:
    engine::Ref<engine::RigidBody> rb;
    bool veto = false;                 // true once the coin may fly
    engine::RoutineHandle coinMoving;  // the flight; empty until it starts

    // A coin this fast or faster is still bouncing (world units per second).
    static constexpr float kReadySpeed = 5.0f;
    static constexpr float kWait = 0.5f;
    static constexpr float kSpin = 0.2f;
    static constexpr float kRise = 3.0f;
    static constexpr float kSpinTorque = 10.0f;

    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;

    engine::Routine Timer();
    engine::Routine MovingCoin();

    // The renderer that fades: the first mesh renderer on the coin, the root first, then its
    // children in order.
    engine::MeshRenderer* FadingRenderer() const;

    static void Register(engine::Registry& r);
};

}  // namespace game
