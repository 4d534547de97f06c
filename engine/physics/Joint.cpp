/*
 * Ties a joint component's life to its entry in the physics world. Creation asks the scene's
 * PhysicsWorld for a JointImpl, the state queries read it and answer false while there is none,
 * and destruction gives it back. The two Register functions describe the joints' fields to the
 * registry by name, sharing the base class's fields through one helper.
 */
#include "engine/physics/Joint.h"

#include "engine/core/SceneObject.h"
#include "engine/data/Registry.h"
#include "engine/physics/PhysicsInternal.h"

namespace engine {

namespace {
template <class T>
TypeBuilder<T>& JointFields(TypeBuilder<T>& b) {
    // Returns the derived type's builder, so the caller can go on chaining its own fields.
    return b.Field("connectedBody", &Joint::connectedBody)
        .Field("anchor", &Joint::anchor)
        .Field("axis", &Joint::axis)
        .Field("enableCollision", &Joint::enableCollision);
}
}  // namespace

Joint::~Joint() { Unregister(); }

void Joint::OnCreate() {
    if (!impl_) impl_ = GetScene().System<PhysicsWorld>().Impl().AddJoint(this);
}

void Joint::OnDestroy() { Unregister(); }

// Runs from both OnDestroy and the destructor; clearing impl_ makes the second call return before
// it touches the scene.
void Joint::Unregister() {
    if (!impl_) return;
    GetScene().System<PhysicsWorld>().Impl().RemoveJoint(impl_);
    impl_ = nullptr;
}

bool Joint::IsActive() const { return impl_ && impl_->inWorld; }
bool Joint::IsBroken() const { return impl_ && impl_->broken; }

void CharacterJoint::Register(Registry& r) {
    auto b = r.Component<CharacterJoint>("CharacterJoint");
    JointFields(b)
        .Field("swingAxis", &CharacterJoint::swingAxis)
        .Field("twistLimit", &CharacterJoint::twistLimit)
        .Field("swing1Limit", &CharacterJoint::swing1Limit)
        .Field("swing2Limit", &CharacterJoint::swing2Limit);
}

void HingeJoint::Register(Registry& r) {
    auto b = r.Component<HingeJoint>("HingeJoint");
    JointFields(b)
        .Field("useLimits", &HingeJoint::useLimits)
        .Field("minAngle", &HingeJoint::minAngle)
        .Field("maxAngle", &HingeJoint::maxAngle);
}

}  // namespace engine
