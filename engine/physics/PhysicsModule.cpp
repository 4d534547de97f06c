/*
 * Makes the physics types known to the data registry: first the names of the freeze flags, then
 * the body, collider and joint types. What is registered for a type is left to its own static
 * Register, so this function only decides which types take part.
 */
#include "engine/physics/PhysicsModule.h"

#include "engine/data/Registry.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/RigidBody.h"

namespace engine {

void RegisterPhysics(Registry& r) {
    // Scene data names one flag or one of the groups.
    r.Enum<RigidbodyConstraints>("RigidbodyConstraints", {{"None", None},
                                                          {"FreezePositionX", FreezePositionX},
                                                          {"FreezePositionY", FreezePositionY},
                                                          {"FreezePositionZ", FreezePositionZ},
                                                          {"FreezeRotationX", FreezeRotationX},
                                                          {"FreezeRotationY", FreezeRotationY},
                                                          {"FreezeRotationZ", FreezeRotationZ},
                                                          {"FreezePosition", FreezePosition},
                                                          {"FreezeRotation", FreezeRotation},
                                                          {"FreezeAll", FreezeAll}});
    // Only concrete types are listed, not the shared Collider and Joint. A new collider or joint
    // type needs its own line here, as nothing in this function finds types by itself.
    RigidBody::Register(r);
    BoxCollider::Register(r);
    SphereCollider::Register(r);
    CapsuleCollider::Register(r);
    MeshCollider::Register(r);
    CharacterJoint::Register(r);
    HingeJoint::Register(r);
}

}  // namespace engine
