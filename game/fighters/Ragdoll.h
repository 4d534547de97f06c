#pragma once

#include <vector>

#include "engine/core/Core.h"

namespace engine {
class Registry;
class RigidBody;
}  // namespace engine

namespace game {

// Makes the object it sits on and its bones limp when W goes down, pushes one bone at random and
// takes the steering off the fighter it belongs to. A demonstration piece: W also steers the
// player on the level, so it lives on a scene of its own.
class Ragdoll : public engine::Component {
public:
    std::vector<engine::Ref<engine::RigidBody>> rb;  // this object's and its active descendants'

    void OnStart() override;
    void OnFrame() override;

    void Activate();

    static void Register(engine::Registry& r);
};

}  // namespace game
