#pragma once

#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class Registry;
namespace detail {
struct BodyImpl;
class PhysicsWorldImpl;
}  // namespace detail

enum class ForceMode {
    Force,           // newtons, spread over the next physics step
    Impulse,         // newton-seconds, applied now: the velocity changes by impulse / mass
    VelocityChange,  // metres per second, applied now whatever the mass
    Acceleration,    // metres per second squared over the next physics step, whatever the mass
};

// Freeze flags in world axes. Plain enum so that the flags combine with | as game code expects.
enum RigidbodyConstraints : std::uint32_t {
    None = 0,
    FreezePositionX = 2,
    FreezePositionY = 4,
    FreezePositionZ = 8,
    FreezeRotationX = 16,
    FreezeRotationY = 32,
    FreezeRotationZ = 64,
    FreezePosition = 14,
    FreezeRotation = 112,
    FreezeAll = 126,
};
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<std::uint32_t>(a) |
                                             static_cast<std::uint32_t>(b));
}
constexpr RigidbodyConstraints operator&(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<std::uint32_t>(a) &
                                             static_cast<std::uint32_t>(b));
}
constexpr RigidbodyConstraints operator~(RigidbodyConstraints a) {
    return static_cast<RigidbodyConstraints>(~static_cast<std::uint32_t>(a) & 126u);
}
constexpr RigidbodyConstraints& operator|=(RigidbodyConstraints& a, RigidbodyConstraints b) {
    return a = a | b;
}
constexpr RigidbodyConstraints& operator&=(RigidbodyConstraints& a, RigidbodyConstraints b) {
    return a = a & b;
}

// What scene data sets on a body. The fields stay the truth: a change made to them directly is
// picked up before the next physics step, the setters below apply at once.
struct RigidBodyDef {
    float mass = 1.0f;  // kilograms; must be positive
    bool isKinematic =
        false;  // moved by its object's transform, pushes dynamic bodies, feels nothing
    bool useGravity = true;
    float drag = 0.0f;          // linear: each step scales the velocity by 1 / (1 + drag * step)
    float angularDrag = 0.05f;  // the same for the angular velocity
    RigidbodyConstraints constraints = RigidbodyConstraints::None;
};

// A rigid body on its object. The colliders on this object and on its descendants that have no
// body of their own make up its shape. The centre of mass is the object's origin.
//
// Dynamic bodies write their pose into the object after every physics step; an object moved by
// game code (or by its parent) carries its body along before the next step, keeping the velocity.
// A kinematic body follows its object and gets the velocity of that motion for pushing others.
// While its object is inactive the body is out of the world.
class RigidBody : public Component, public RigidBodyDef {
public:
    RigidBody() = default;
    explicit RigidBody(const RigidBodyDef& def) : RigidBodyDef(def) {}
    ~RigidBody() override;

    static void Register(Registry& r);

    void OnCreate() override;
    void OnDestroy() override;

    // World-space metres per second.
    Vector3 Velocity() const;
    // Frozen axes keep a zero velocity.
    void SetVelocity(Vector3 v);
    // World-space radians per second.
    Vector3 AngularVelocity() const;
    void SetAngularVelocity(Vector3 w);
    float Speed() const { return Velocity().Magnitude(); }

    bool IsKinematic() const { return isKinematic; }
    // A body made dynamic starts at rest; one made kinematic stops where it is.
    void SetKinematic(bool on);
    bool UseGravity() const { return useGravity; }
    void SetUseGravity(bool on);
    float Mass() const { return mass; }
    void SetMass(float m);
    void SetDrag(float d);
    void SetAngularDrag(float d);

    // No effect on kinematic bodies.
    void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
    // World-space torque; impulses and accelerations go through the inertia of the colliders.
    void AddTorque(Vector3 torque, ForceMode mode = ForceMode::Force);

    void SetConstraints(RigidbodyConstraints c);
    RigidbodyConstraints Constraints() const { return constraints; }

    // The body's pose as the physics holds it (the object's pose after a step).
    Vector3 Position() const;
    Quaternion Rotation() const;
    // Places body and object at once, keeping the velocity (a teleport).
    void SetPosition(Vector3 p);
    void SetRotation(Quaternion q);
    // A kinematic body travels there during the next step, pushing what is in the way; a dynamic
    // body is placed like SetPosition.
    void MovePosition(Vector3 p);
    void MoveRotation(Quaternion q);

    bool IsSleeping() const;
    void WakeUp();
    // In the physics world now (created, object active).
    bool IsInWorld() const;

    // Engine internal.
    detail::BodyImpl* Impl() const { return impl_; }
    detail::BodyImpl& EnsureImpl() const;

private:
    friend class detail::PhysicsWorldImpl;
    void Unregister();
    // Puts the body where its object now stands, at once.
    void TeleportToObject();
    mutable detail::BodyImpl* impl_ = nullptr;
};

}  // namespace engine
