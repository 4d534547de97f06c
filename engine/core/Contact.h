#pragma once

#include "engine/core/Math.h"

namespace engine {

class SceneObject;
class Collider;
class RigidBody;

// One touching pair seen from one side, delivered after a physics step to every component of the
// touching object, in every step while the pair touches. The pointers are valid only during the
// call: keep a Ref if you need the object later.
struct Contact {
    Collider* thisCollider = nullptr;  // the collider of the receiving object
    Collider* collider = nullptr;      // the other collider
    RigidBody* body = nullptr;         // the other collider's body, or null for static scenery
    SceneObject* object = nullptr;     // the other collider's object
    bool first = false;                // the pair's first step of touching
    Vector3 point;                     // a contact point, world space
    Vector3 normal;                    // from the other object towards the receiving one
};

}  // namespace engine
