#pragma once

#include <cstdint>
#include <limits>

#include "engine/core/Math.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {

class Collider;

// Queries and switches over the physics.
//
// The layer matrix is process-wide, like a project setting: a pair switched off stays off across
// scene loads until switched back on (ResetLayerCollisions restores all pairs). Per-pair ignoring
// belongs to the colliders' world and ends with either collider.
class Physics {
public:
    static constexpr std::uint32_t AllLayers = 0xffffffffu;

    static void IgnoreCollision(Collider* a, Collider* b, bool ignore = true);
    static bool GetIgnoreCollision(const Collider* a, const Collider* b);

    // Layers 0..31; other values are refused with an error.
    static void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layerA, int layerB);
    static void ResetLayerCollisions();
    // Bit i set: `layer` collides with layer i.
    static std::uint32_t LayerCollisionMask(int layer);
    // Bumped on every matrix change; worlds compare it before each step.
    static std::uint32_t LayerMatrixVersion();

    // On the current world (PhysicsWorld::Current); false / zero when there is none.
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit,
                        float maxDistance = std::numeric_limits<float>::infinity(),
                        std::uint32_t layerMask = AllLayers);
    static Vector3 Gravity();
    static void SetGravity(Vector3 g);
};

}  // namespace engine
