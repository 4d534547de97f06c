#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace engine {

class SceneObject;

// Placement of a scene object: local position, rotation and scale relative to its parent.
// World values are computed through the parent chain on demand.
class Transform {
public:
    explicit Transform(SceneObject& owner) : owner_(&owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    SceneObject& GetObject() const { return *owner_; }
    // Liveness of the owning object, so that Ref<Transform> works like any other reference.
    const LifetimeToken& Life() const;

    Vector3 LocalPosition() const { return localPosition_; }
    Quaternion LocalRotation() const { return localRotation_; }
    Vector3 LocalScale() const { return localScale_; }
    void SetLocalPosition(Vector3 p);
    void SetLocalRotation(Quaternion q);
    // Takes q to the bit, where SetLocalRotation normalises it first: for a caller that has
    // already made exactly what SetLocalRotation would store (the animator's pose, which knows
    // when normalising again changes nothing).
    void SetNormalizedLocalRotation(Quaternion q);
    void SetLocalScale(Vector3 s);
    Vector3 LocalEulerAngles() const { return localRotation_.EulerAngles(); }
    void SetLocalEulerAngles(Vector3 e) { SetLocalRotation(Quaternion::Euler(e)); }

    // Kept between changes: a read with nothing changed since the last costs no walk.
    Vector3 Position() const {
        return (cached_ & kCachedPosition) ? worldPosition_ : WalkPosition();
    }
    Quaternion Rotation() const {
        return (cached_ & kCachedRotation) ? worldRotation_ : WalkRotation();
    }
    // Both at once, for callers that read both: one walk up the chain when neither is kept. The
    // same values, to the bit, as Position() and Rotation().
    void GetPositionAndRotation(Vector3& position, Quaternion& rotation) const;
    // World scale ignoring rotation skew: the product of the local scales up the chain.
    Vector3 LossyScale() const;
    void SetPosition(Vector3 p);
    void SetRotation(Quaternion q);
    void SetPositionAndRotation(Vector3 p, Quaternion q);
    Vector3 EulerAngles() const { return Rotation().EulerAngles(); }
    void SetEulerAngles(Vector3 e) { SetRotation(Quaternion::Euler(e)); }

    Vector3 Forward() const { return Rotation() * Vector3::Forward(); }
    Vector3 Right() const { return Rotation() * Vector3::Right(); }
    Vector3 Up() const { return Rotation() * Vector3::Up(); }
    // Turns the object so its forward is `forward` (+y kept up); a zero vector leaves it as is.
    void SetForward(Vector3 forward);
    void LookAt(Vector3 worldPoint, Vector3 up = Vector3::Up());
    void Translate(Vector3 worldDelta) { SetPosition(Position() + worldDelta); }
    // Rotates by Euler angles about the local axes.
    void Rotate(Vector3 eulerDegrees) {
        SetLocalRotation(localRotation_ * Quaternion::Euler(eulerDegrees));
    }

    Matrix4x4 LocalToWorldMatrix() const;
    Matrix4x4 WorldToLocalMatrix() const { return LocalToWorldMatrix().Inverse(); }
    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;
    Vector3 TransformDirection(Vector3 local) const { return Rotation() * local; }
    Vector3 InverseTransformDirection(Vector3 world) const {
        return Quaternion::Inverse(Rotation()) * world;
    }

    Transform* Parent() const { return parent_; }
    // The topmost ancestor (this transform when it has no parent).
    Transform& Root();
    const Transform& Root() const;
    // Reparents (null: to the scene root). With keepWorld the world placement is unchanged;
    // without it the local values are kept. Refuses (returns false) a parent that is this
    // transform or one of its descendants, or that belongs to another scene.
    bool SetParent(Transform* parent, bool keepWorld = true);
    void DetachChildren();
    int ChildCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int index) const;
    const std::vector<Transform*>& Children() const { return children_; }
    int SiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    bool IsChildOf(const Transform& ancestor) const;
    // Child by name, or by a path of names "Arm/Hand"; null when absent.
    Transform* Find(std::string_view path) const;

    // Bumped on every change to this transform or an ancestor's; lets systems (physics, render)
    // notice that an object was moved by game code. Differs from every value read before the
    // change; how far it moves is not defined (changes nobody read in between may share a bump).
    std::uint32_t Version() const {
        if (unseen_) Seen();
        return version_;
    }

private:
    friend class SceneObject;
    friend class Scene;
    void Touch();
    Vector3 WalkPosition() const;
    Quaternion WalkRotation() const;
    void SetScaleBits(Vector3 s) {
        localScale_ = s;
        unitScale_ = SameBits(s, Vector3(1, 1, 1));
    }
    // p taken from this transform's parent space into its own.
    Vector3 ToLocal(Vector3 p) const;
    // A read of this transform's version or world pose: the next change must reach it again.
    void Seen() const;
    SceneObject* owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vector3 localPosition_;
    Quaternion localRotation_;
    Vector3 localScale_{1, 1, 1};
    // localScale_ is (1, 1, 1) to the bit: the walks skip scaling by it, which would change
    // nothing (x * 1 and x / 1 are x).
    bool unitScale_ = true;
    std::uint32_t version_ = 0;
    // World position and rotation as last computed, valid while their bit is set in cached_.
    static constexpr std::uint8_t kCachedPosition = 1u << 0;
    static constexpr std::uint8_t kCachedRotation = 1u << 1;
    mutable std::uint8_t cached_ = 0;
    // Set by a change and cleared by a read: this transform and everything below it changed since
    // any of them last had its version or world pose read. A change arriving while it is set
    // finds the whole subtree already bumped and its kept poses dropped, and stops there, so a
    // skeleton whose bones are set one after another pays for its subtree once, not per bone.
    // Invariant: set on a transform means set on all its descendants.
    mutable bool unseen_ = false;
    mutable Vector3 worldPosition_;
    mutable Quaternion worldRotation_;
};

}  // namespace engine
