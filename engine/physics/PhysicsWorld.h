#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/Math.h"
#include "engine/core/Scene.h"

namespace engine {

class Collider;
class RigidBody;
namespace detail {
class PhysicsWorldImpl;
}

struct RaycastHit {
    Vector3 point;
    Vector3 normal;
    float distance = 0.0f;
    Collider* collider = nullptr;
    RigidBody* body = nullptr;
};

// The physics of one scene, made by its first body or collider. Each fixed step:
//   1. the changes game code made since the last step reach the library: moved, reparented,
//      scaled, enabled, disabled, re-layered objects, kinematic switches, new and removed parts;
//   2. the library steps (no game code runs inside it);
//   3. dynamic bodies write their poses into their objects;
//   4. every touching pair is delivered to OnContact on both sides.
// Handlers in step 4 may change anything: structural changes wait for step 1 of the next step,
// velocities and forces apply at once.
class PhysicsWorld : public SceneSystem {
public:
    explicit PhysicsWorld(Scene& scene);
    ~PhysicsWorld() override;

    void StepPhysics(float step) override;

    // The world of the scene that stepped last (or was made last); null when there is none.
    static PhysicsWorld* Current();

    Vector3 Gravity() const;
    void SetGravity(Vector3 g);

    // Nearest hit along the ray within maxDistance; direction need not be unit length.
    bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance,
                 std::uint32_t layerMask) const;

    // For tests and benchmarks.
    int BodiesInWorld() const;
    int CollidersInWorld() const;
    int TouchingPairs() const;

    detail::PhysicsWorldImpl& Impl() const { return *impl_; }

private:
    std::unique_ptr<detail::PhysicsWorldImpl> impl_;
};

}  // namespace engine
