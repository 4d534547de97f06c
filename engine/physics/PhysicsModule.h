#pragma once

namespace engine {

class Registry;

// Registers RigidBody, the colliders, the joints and the freeze-flag names with the registry.
void RegisterPhysics(Registry& r);

}  // namespace engine
