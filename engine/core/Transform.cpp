#include "engine/core/Transform.h"

#include <algorithm>
#include <cassert>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/Log.h"
#include "engine/core/Scene.h"

namespace engine {

void Transform::Touch() {
    if (unseen_) return;
    ++version_;
    cached_ = 0;
    unseen_ = true;
    for (Transform* c : children_) c->Touch();
}

void Transform::Seen() const {
    // By the invariant, the first ancestor found clear has every ancestor above it clear.
    for (const Transform* t = this; t && t->unseen_; t = t->parent_) t->unseen_ = false;
}

void Transform::SetLocalPosition(Vector3 p) {
    localPosition_ = p;
    Touch();
}
void Transform::SetLocalRotation(Quaternion q) {
    localRotation_ = q.Normalized();
    Touch();
}
void Transform::SetNormalizedLocalRotation(Quaternion q) {
    localRotation_ = q;
    Touch();
}
void Transform::SetLocalScale(Vector3 s) {
    SetScaleBits(s);
    Touch();
}

namespace {
#if defined(__SSE2__)
// The walks in four lanes at once. Every lane does the scalar operators' own operations in their
// own order (a - b as a + -b, -(a * b) as (-a) * b, both exact), so each value is the one
// Quaternion's and Vector3's operators give, to the bit, in about half the instructions. The
// fourth lane of a vector carries whatever it is given and is never stored.
using Lanes = __m128;

inline Lanes Load(const Vector3& v) {
    // x and y in one load (__m64 may alias floats), z in another.
    const Lanes xy = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&v.x));
    return _mm_movelh_ps(xy, _mm_load_ss(&v.z));
}
inline Lanes Load(const Quaternion& q) { return _mm_loadu_ps(&q.x); }
inline Vector3 ToVector3(Lanes v) {
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return {f[0], f[1], f[2]};
}
inline Quaternion ToQuaternion(Lanes q) {
    Quaternion r;
    _mm_storeu_ps(&r.x, q);
    return r;
}
template <int A, int B, int C, int D>
inline Lanes Pick(Lanes v) {
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(D, C, B, A));
}
// Vector3::Cross, lane by lane.
inline Lanes Cross(Lanes a, Lanes b) {
    return _mm_sub_ps(_mm_mul_ps(Pick<1, 2, 0, 3>(a), Pick<2, 0, 1, 3>(b)),
                      _mm_mul_ps(Pick<2, 0, 1, 3>(a), Pick<1, 2, 0, 3>(b)));
}
// Quaternion * Vector3: v + 2w(u x v) + u x 2(u x v).
inline Lanes Turned(Lanes q, Lanes v) {
    const Lanes t = _mm_mul_ps(Cross(q, v), _mm_set1_ps(2.0f));
    return _mm_add_ps(_mm_add_ps(v, _mm_mul_ps(t, Pick<3, 3, 3, 3>(q))), Cross(q, t));
}
// Quaternion * Quaternion: x = ((aw bx + ax bw) + ay bz) - az by and so on round; w = ((aw bw -
// ax bx) - ay by) - az bz, its two middle terms added negated.
inline Lanes Product(Lanes a, Lanes b) {
    const Lanes lastNegated =
        _mm_castsi128_ps(_mm_set_epi32(static_cast<int>(0x80000000u), 0, 0, 0));
    const Lanes t1 = _mm_mul_ps(Pick<3, 3, 3, 3>(a), b);
    const Lanes t2 = _mm_mul_ps(_mm_xor_ps(Pick<0, 1, 2, 0>(a), lastNegated), Pick<3, 3, 3, 0>(b));
    const Lanes t3 = _mm_mul_ps(_mm_xor_ps(Pick<1, 2, 0, 1>(a), lastNegated), Pick<2, 0, 1, 1>(b));
    const Lanes t4 = _mm_mul_ps(Pick<2, 0, 1, 2>(a), Pick<1, 2, 0, 2>(b));
    return _mm_sub_ps(_mm_add_ps(_mm_add_ps(t1, t2), t3), t4);
}
inline Lanes Inverted(Lanes q) {
    return _mm_xor_ps(q, _mm_castsi128_ps(_mm_set_epi32(0, static_cast<int>(0x80000000u),
                                                        static_cast<int>(0x80000000u),
                                                        static_cast<int>(0x80000000u))));
}
#endif

// One step of the walk up: from a child's space into t's parent's.
inline Vector3 IntoParent(Vector3 p, Vector3 position, Quaternion rotation, Vector3 scale, bool unit) {
    return position + rotation * (unit ? p : Vector3::Scale(scale, p));
}
}  // namespace

// Kept until this transform or an ancestor changes (Touch). The kept value is the one the walk up
// the chain gives, so a read from the cache is bit for bit what a fresh walk would answer.
Vector3 Transform::WalkPosition() const {
    Seen();
#if defined(__SSE2__)
    Lanes p = Load(localPosition_);
    for (const Transform* t = parent_; t; t = t->parent_) {
        if (!t->unitScale_) p = _mm_mul_ps(Load(t->localScale_), p);
        p = _mm_add_ps(Load(t->localPosition_), Turned(Load(t->localRotation_), p));
    }
    worldPosition_ = ToVector3(p);
#else
    Vector3 p = localPosition_;
    for (const Transform* t = parent_; t; t = t->parent_)
        p = IntoParent(p, t->localPosition_, t->localRotation_, t->localScale_, t->unitScale_);
    worldPosition_ = p;
#endif
    cached_ |= kCachedPosition;
    return worldPosition_;
}

Quaternion Transform::WalkRotation() const {
    Seen();
#if defined(__SSE2__)
    Lanes q = Load(localRotation_);
    for (const Transform* t = parent_; t; t = t->parent_) q = Product(Load(t->localRotation_), q);
    worldRotation_ = ToQuaternion(q);
#else
    Quaternion q = localRotation_;
    for (const Transform* t = parent_; t; t = t->parent_) q = t->localRotation_ * q;
    worldRotation_ = q;
#endif
    cached_ |= kCachedRotation;
    return worldRotation_;
}

void Transform::GetPositionAndRotation(Vector3& position, Quaternion& rotation) const {
    if (cached_ != (kCachedPosition | kCachedRotation)) {
        if (cached_) {
            // One of them is kept: the other costs its own walk, no more.
            if (!(cached_ & kCachedPosition)) WalkPosition();
            if (!(cached_ & kCachedRotation)) WalkRotation();
        } else {
            Seen();
#if defined(__SSE2__)
            Lanes p = Load(localPosition_);
            Lanes q = Load(localRotation_);
            for (const Transform* t = parent_; t; t = t->parent_) {
                const Lanes r = Load(t->localRotation_);
                if (!t->unitScale_) p = _mm_mul_ps(Load(t->localScale_), p);
                p = _mm_add_ps(Load(t->localPosition_), Turned(r, p));
                q = Product(r, q);
            }
            worldPosition_ = ToVector3(p);
            worldRotation_ = ToQuaternion(q);
#else
            Vector3 p = localPosition_;
            Quaternion q = localRotation_;
            for (const Transform* t = parent_; t; t = t->parent_) {
                p = IntoParent(p, t->localPosition_, t->localRotation_, t->localScale_, t->unitScale_);
                q = t->localRotation_ * q;
            }
            worldPosition_ = p;
            worldRotation_ = q;
#endif
            cached_ = kCachedPosition | kCachedRotation;
        }
    }
    position = worldPosition_;
    rotation = worldRotation_;
}

Vector3 Transform::LossyScale() const {
    Vector3 s = localScale_;
    for (const Transform* t = parent_; t; t = t->parent_)
        if (!t->unitScale_) s = Vector3::Scale(t->localScale_, s);
    return s;
}

static Vector3 SafeDivide(Vector3 a, Vector3 b) {
    return {b.x != 0 ? a.x / b.x : 0.0f, b.y != 0 ? a.y / b.y : 0.0f, b.z != 0 ? a.z / b.z : 0.0f};
}

void Transform::SetPosition(Vector3 p) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
    Touch();
}

void Transform::SetRotation(Quaternion q) {
    localRotation_ = (parent_ ? Quaternion::Inverse(parent_->Rotation()) * q : q).Normalized();
    Touch();
}

void Transform::SetPositionAndRotation(Vector3 p, Quaternion q) {
    if (parent_) {
        localPosition_ = parent_->InverseTransformPoint(p);
        localRotation_ = (Quaternion::Inverse(parent_->Rotation()) * q).Normalized();
    } else {
        localPosition_ = p;
        localRotation_ = q.Normalized();
    }
    Touch();
}

void Transform::SetForward(Vector3 forward) {
    if (forward.SqrMagnitude() < 1e-12f) return;
    SetRotation(Quaternion::LookRotation(forward));
}

void Transform::LookAt(Vector3 worldPoint, Vector3 up) {
    Vector3 d = worldPoint - Position();
    if (d.SqrMagnitude() < 1e-12f) return;
    SetRotation(Quaternion::LookRotation(d, up));
}

Matrix4x4 Transform::LocalToWorldMatrix() const {
    Matrix4x4 m = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
    for (const Transform* t = parent_; t; t = t->parent_)
        m = Matrix4x4::TRS(t->localPosition_, t->localRotation_, t->localScale_) * m;
    return m;
}

Vector3 Transform::TransformPoint(Vector3 local) const {
#if defined(__SSE2__)
    Lanes p = Load(local);
    for (const Transform* t = this; t; t = t->parent_) {
        if (!t->unitScale_) p = _mm_mul_ps(Load(t->localScale_), p);
        p = _mm_add_ps(Load(t->localPosition_), Turned(Load(t->localRotation_), p));
    }
    return ToVector3(p);
#else
    Vector3 p = local;
    for (const Transform* t = this; t; t = t->parent_)
        p = IntoParent(p, t->localPosition_, t->localRotation_, t->localScale_, t->unitScale_);
    return p;
#endif
}

Vector3 Transform::ToLocal(Vector3 p) const {
#if defined(__SSE2__)
    const Vector3 q = ToVector3(
        Turned(Inverted(Load(localRotation_)), _mm_sub_ps(Load(p), Load(localPosition_))));
#else
    const Vector3 q = Quaternion::Inverse(localRotation_) * (p - localPosition_);
#endif
    return unitScale_ ? q : SafeDivide(q, localScale_);
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
    // From the root down. Without recursion for the chains a scene has; deeper ones recurse.
    constexpr int kMaxDepth = 32;
    const Transform* chain[kMaxDepth];
    int n = 0;
    const Transform* t = this;
    for (; t && n < kMaxDepth; t = t->parent_) chain[n++] = t;
    Vector3 p = t ? t->InverseTransformPoint(world) : world;
#if defined(__SSE2__)
    // In lanes down to the first scaled level, which divides as ToLocal does.
    Lanes q = Load(p);
    while (n > 0) {
        const Transform& level = *chain[--n];
        q = Turned(Inverted(Load(level.localRotation_)), _mm_sub_ps(q, Load(level.localPosition_)));
        if (!level.unitScale_) q = Load(SafeDivide(ToVector3(q), level.localScale_));
    }
    return ToVector3(q);
#else
    while (n > 0) p = chain[--n]->ToLocal(p);
    return p;
#endif
}

Transform& Transform::Root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

const Transform& Transform::Root() const {
    const Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

bool Transform::IsChildOf(const Transform& ancestor) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &ancestor) return true;
    return false;
}

bool Transform::SetParent(Transform* parent, bool keepWorld) {
    if (parent == parent_) return true;
    if (parent && parent->IsChildOf(*this)) {
        Log::Error("SetParent: '" + parent->owner_->Name() + "' is '" + owner_->Name() +
                   "' or one of its descendants; the hierarchy is unchanged");
        return false;
    }
    if (parent && &parent->GetObject().GetScene() != &owner_->GetScene()) {
        Log::Error("SetParent: '" + parent->owner_->Name() + "' belongs to another scene than '" +
                   owner_->Name() + "'; the hierarchy is unchanged");
        return false;
    }
    Vector3 worldPos = Position();
    Quaternion worldRot = Rotation();
    Vector3 worldScale = LossyScale();
    Scene& scene = owner_->GetScene();
    const bool wasActive = owner_->ActiveInHierarchy();
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    } else {
        scene.OnRootChanged(*owner_, false);
    }
    parent_ = parent;
    scene.NoteHierarchyChange(*owner_, true);
    if (parent_) {
        parent_->children_.push_back(this);
    } else {
        scene.OnRootChanged(*owner_, true);
    }
    if (keepWorld) {
        if (parent_) {
            localPosition_ = parent_->InverseTransformPoint(worldPos);
            localRotation_ = (Quaternion::Inverse(parent_->Rotation()) * worldRot).Normalized();
            SetScaleBits(SafeDivide(worldScale, parent_->LossyScale()));
        } else {
            localPosition_ = worldPos;
            localRotation_ = worldRot;
            SetScaleBits(worldScale);
        }
    }
    owner_->UpdateActiveInHierarchy(parent_ ? parent_->owner_->ActiveInHierarchy() : true);
    Touch();
    // Moved out from under an inactive parent: set up what was never created, as an activation
    // would.
    if (!wasActive && owner_->ActiveInHierarchy() && !scene.IsLoading())
        scene.CreateSubtree(*owner_);
    return true;
}

void Transform::DetachChildren() {
    // In sibling order, so the former children keep their order among the roots.
    std::vector<Transform*> children = children_;
    for (Transform* c : children) c->SetParent(nullptr, true);
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= ChildCount()) return nullptr;
    return children_[static_cast<std::size_t>(index)];
}

int Transform::SiblingIndex() const {
    const std::vector<Transform*>* list = nullptr;
    std::vector<Transform*> roots;
    if (parent_) {
        list = &parent_->children_;
    } else {
        for (SceneObject* r : owner_->GetScene().Roots()) roots.push_back(&r->GetTransform());
        list = &roots;
    }
    auto it = std::find(list->begin(), list->end(), this);
    return it == list->end() ? 0 : static_cast<int>(it - list->begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!parent_) {
        owner_->GetScene().SetRootIndex(*owner_, index);
        return;
    }
    owner_->GetScene().NoteHierarchyChange(*owner_, true);
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    index = std::clamp(index, 0, static_cast<int>(sib.size()));
    sib.insert(sib.begin() + index, this);
}

void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

Transform* Transform::Find(std::string_view path) const {
    std::string_view head = path, rest;
    if (auto slash = path.find('/'); slash != std::string_view::npos) {
        head = path.substr(0, slash);
        rest = path.substr(slash + 1);
    }
    for (Transform* c : children_) {
        if (c->owner_->Name() == head) {
            if (rest.empty()) return c;
            if (Transform* t = c->Find(rest)) return t;
        }
    }
    return nullptr;
}

}  // namespace engine
