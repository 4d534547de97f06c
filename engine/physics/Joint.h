#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace engine {

class Registry;
class RigidBody;
namespace detail {
struct JointImpl;
class PhysicsWorldImpl;
}  // namespace detail

enum class JointKind : std::uint8_t { ConeTwist, Hinge };

// Links the rigid body on this object to `connectedBody` (or to a fixed point of the world when
// that is empty). The joint takes the pose the two bodies have when both are first in the world
// as its rest pose. It is out of the world while either body is, and while both are kinematic.
// A joint whose body is removed breaks for good.
class Joint : public Component {
public:
    Ref<RigidBody> connectedBody;
    Vector3 anchor;                // in this object's local space
    Vector3 axis{1, 0, 0};         // twist axis (cone-twist) or hinge axis, local
    bool enableCollision = false;  // whether the two linked bodies collide with each other

    ~Joint() override;
    void OnCreate() override;
    void OnDestroy() override;

    virtual JointKind Kind() const = 0;
    // Built and in the physics world now.
    bool IsActive() const;
    bool IsBroken() const;

    detail::JointImpl* Impl() const { return impl_; }

private:
    friend class detail::PhysicsWorldImpl;
    void Unregister();
    detail::JointImpl* impl_ = nullptr;
};

// A ball-and-socket with a cone: the limb swings within swing1Limit about the swing axis and
// swing2Limit about the third axis, and twists within +-twistLimit about `axis` (degrees).
class CharacterJoint : public Joint {
public:
    Vector3 swingAxis{0, 1, 0};
    float twistLimit = 20.0f;
    float swing1Limit = 45.0f;
    float swing2Limit = 45.0f;

    static void Register(Registry& r);
    JointKind Kind() const override { return JointKind::ConeTwist; }
};

// Rotation about `axis` only, optionally limited to minAngle..maxAngle degrees from the rest pose.
class HingeJoint : public Joint {
public:
    bool useLimits = false;
    float minAngle = -45.0f;
    float maxAngle = 45.0f;

    static void Register(Registry& r);
    JointKind Kind() const override { return JointKind::Hinge; }
};

}  // namespace engine
