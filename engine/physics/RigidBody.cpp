/*
 * Gives game code a handle on one Bullet rigid body. The inherited definition fields hold the
 * settings, and impl_ points to the simulated body, which the scene's PhysicsWorld adds on first
 * need and takes out again through Unregister. Setters store their field first and then call
 * EnsureImpl, which passes the fields on to the body. Velocity and pose queries never create a
 * body: without one they return zero or the object's transform. Bullet's body may sit away from
 * the object's origin, so linear velocity and pose are converted between the two points.
 */
#include "engine/physics/RigidBody.h"

#include "engine/core/SceneObject.h"
#include "engine/data/Registry.h"
#include "engine/physics/PhysicsInternal.h"

namespace engine {

using detail::FromBt;
using detail::ToBt;

void RigidBody::Register(Registry& r) {
    r.Component<RigidBody>("RigidBody")
        .Field("mass", &RigidBodyDef::mass)
        .Field("isKinematic", &RigidBodyDef::isKinematic)
        .Field("useGravity", &RigidBodyDef::useGravity)
        .Field("drag", &RigidBodyDef::drag)
        .Field("angularDrag", &RigidBodyDef::angularDrag)
        .Field("constraints", &RigidBodyDef::constraints);
}

RigidBody::~RigidBody() { Unregister(); }

void RigidBody::OnCreate() { EnsureImpl(); }
void RigidBody::OnDestroy() { Unregister(); }

// Reached from both OnDestroy and the destructor; clearing impl_ turns the second call into a
// no-op.
void RigidBody::Unregister() {
    if (!impl_) return;
    impl_->world->RemoveBody(impl_);
    impl_ = nullptr;
}

// Const because it changes only the mutable impl_, yet it may add a body to the world. With a body
// present it reapplies the fields, so edits made directly to them also take effect here.
detail::BodyImpl& RigidBody::EnsureImpl() const {
    if (!impl_) {
        auto* self = const_cast<RigidBody*>(this);
        impl_ = GetScene().System<PhysicsWorld>().Impl().AddBody(self);
    } else {
        impl_->ApplyDef(false);
    }
    return *impl_;
}

Vector3 RigidBody::Velocity() const {
    if (!impl_) return Vector3{};
    btVector3 v = impl_->body.getLinearVelocity();
    if (impl_->offset && isKinematic) {
        // Bullet's body sits at the shape: the origin's motion differs when the object turns.
        v += impl_->velocityShift;
    } else if (impl_->offset) {
        // Velocity at a point is v + w x r, with r running from the body's centre to the object's
        // origin. Spinning at (0, 0, 2) with r = (1, 0, 0) adds (0, 2, 0).
        const btTransform& w = impl_->body.getWorldTransform();
        v += impl_->body.getAngularVelocity().cross(impl_->ObjectOrigin(w) - w.getOrigin());
    }
    return FromBt(v);
}
Vector3 RigidBody::AngularVelocity() const {
    return impl_ ? FromBt(impl_->body.getAngularVelocity()) : Vector3{};
}

void RigidBody::SetVelocity(Vector3 v) {
    auto& b = EnsureImpl();
    if (isKinematic) return;  // a kinematic body's velocity is its object's motion
    // The product is per axis, so a zero factor removes that component. Bullet does not wake a
    // sleeping body when its velocity is set, hence the activate call.
    b.body.setLinearVelocity(ToBt(v) * b.body.getLinearFactor());
    b.body.activate(true);
}

void RigidBody::SetAngularVelocity(Vector3 w) {
    auto& b = EnsureImpl();
    if (isKinematic) return;
    b.body.setAngularVelocity(ToBt(w) * b.body.getAngularFactor());
    b.body.activate(true);
}

void RigidBody::SetKinematic(bool on) {
    isKinematic = on;
    EnsureImpl();
}

void RigidBody::SetUseGravity(bool on) {
    useGravity = on;
    // A sleeping body would otherwise stay hanging in place after gravity is switched on.
    EnsureImpl().body.activate(true);
}

void RigidBody::SetMass(float m) {
    mass = m;
    EnsureImpl();
}

void RigidBody::SetDrag(float d) {
    drag = d;
    EnsureImpl();
}

void RigidBody::SetAngularDrag(float d) {
    angularDrag = d;
    EnsureImpl();
}

void RigidBody::SetConstraints(RigidbodyConstraints c) {
    constraints = c;
    EnsureImpl();
}

void RigidBody::AddForce(Vector3 force, ForceMode mode) {
    auto& b = EnsureImpl();
    if (isKinematic) return;
    btRigidBody& body = b.body;
    switch (mode) {
        case ForceMode::Force:
            body.applyCentralForce(ToBt(force));
            break;
        case ForceMode::Acceleration:
            // Bullet divides the force by the mass again: acceleration 3 at mass 2 becomes force 6
            // and still yields 3.
            body.applyCentralForce(ToBt(force) * mass);
            break;
        case ForceMode::Impulse:
            body.applyCentralImpulse(ToBt(force));
            break;
        case ForceMode::VelocityChange:
            // The apply calls use the linear factor themselves; setting the velocity directly does
            // not, so it is multiplied in here.
            body.setLinearVelocity(body.getLinearVelocity() + ToBt(force) * body.getLinearFactor());
            break;
    }
    body.activate(true);
}

void RigidBody::AddTorque(Vector3 torque, ForceMode mode) {
    auto& b = EnsureImpl();
    if (isKinematic) return;
    btRigidBody& body = b.body;
    switch (mode) {
        case ForceMode::Force:
            body.applyTorque(ToBt(torque));
            break;
        case ForceMode::Impulse:
            body.applyTorqueImpulse(ToBt(torque));
            break;
        case ForceMode::VelocityChange:
            body.setAngularVelocity(body.getAngularVelocity() +
                                    ToBt(torque) * body.getAngularFactor());
            break;
        case ForceMode::Acceleration: {
            // torque = I_world * alpha, I_world = R diag(I) R^T
            const btMatrix3x3& r = body.getWorldTransform().getBasis();
            // In Bullet, vector * matrix multiplies by the transpose, which takes the world vector
            // into the body's axes. There each component is scaled by its own inertia: (1, 1, 0)
            // with inertia (2, 4, 6) gives (2, 4, 0), which r then turns back to world axes.
            btVector3 local = (ToBt(torque) * r) * b.localInertia;  // R^T alpha, scaled
            body.applyTorque(r * local);
            break;
        }
    }
    body.activate(true);
}

Vector3 RigidBody::Position() const {
    // Parked kinematic bodies (no colliders) and bodies not yet in the world: the object's pose.
    if (!impl_ || !impl_->inBullet) return GetTransform().Position();
    return FromBt(impl_->ObjectOrigin(impl_->body.getWorldTransform()));
}

Quaternion RigidBody::Rotation() const {
    if (!impl_ || !impl_->inBullet) return GetTransform().Rotation();
    return FromBt(impl_->ToObject(impl_->body.getWorldTransform()).getRotation());
}

// Reads the whole pose back from the transform, so callers must set the transform first.
void RigidBody::TeleportToObject() {
    Vector3 p;
    Quaternion q;
    GetTransform().GetPositionAndRotation(p, q);
    EnsureImpl().Teleport(p, q);
}

void RigidBody::SetPosition(Vector3 p) {
    GetTransform().SetPosition(p);
    TeleportToObject();
}

void RigidBody::SetRotation(Quaternion q) {
    GetTransform().SetRotation(q);
    TeleportToObject();
}

void RigidBody::MovePosition(Vector3 p) {
    // A kinematic body's next step carries it from its pose to its object's new one.
    if (isKinematic)
        GetTransform().SetPosition(p);
    else
        SetPosition(p);
}

void RigidBody::MoveRotation(Quaternion q) {
    if (isKinematic)
        GetTransform().SetRotation(q);
    else
        SetRotation(q);
}

bool RigidBody::IsSleeping() const {
    // Only the fully asleep state counts; a body that Bullet merely wants to deactivate is still
    // awake.
    return impl_ && impl_->inWorld && impl_->body.getActivationState() == ISLAND_SLEEPING;
}

void RigidBody::WakeUp() {
    if (impl_) impl_->body.activate(true);
}

bool RigidBody::IsInWorld() const { return impl_ && impl_->inWorld; }

}  // namespace engine
