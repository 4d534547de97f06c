#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/CapsuleBoxCollision.h"
#include "engine/physics/CompoundCollision.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsInternal.h"
#include "engine/physics/RoundCollision.h"

namespace engine {

namespace {
PhysicsWorld* gCurrent = nullptr;
}

PhysicsWorld::PhysicsWorld(Scene& scene)
    : SceneSystem(scene), impl_(std::make_unique<detail::PhysicsWorldImpl>(scene, *this)) {
    gCurrent = this;
}

PhysicsWorld::~PhysicsWorld() {
    if (gCurrent == this) gCurrent = nullptr;
}

void PhysicsWorld::StepPhysics(float step) {
    gCurrent = this;
    impl_->Step(step);
}

PhysicsWorld* PhysicsWorld::Current() { return gCurrent; }
Vector3 PhysicsWorld::Gravity() const { return impl_->gravity; }
void PhysicsWorld::SetGravity(Vector3 g) { impl_->SetGravity(g); }
bool PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance,
                           std::uint32_t layerMask) const {
    return impl_->Raycast(origin, direction, hit, maxDistance, layerMask);
}
int PhysicsWorld::BodiesInWorld() const { return impl_->BodiesInWorld(); }
int PhysicsWorld::CollidersInWorld() const { return impl_->CollidersInWorld(); }
int PhysicsWorld::TouchingPairs() const { return impl_->TouchingPairs(); }

}  // namespace engine

namespace engine::detail {

namespace {

// Sleeping after two seconds below these speeds (Bullet's own values). Limp bodies jitter in
// their joints at lower thresholds and would never sleep; the price is that a very slow swing or
// roll stops a little early.
constexpr float kSleepLinear = 0.8f;
constexpr float kSleepAngular = 1.0f;

std::uintptr_t ChainHash(const Transform& t) {
    std::uintptr_t h = 0;
    for (const Transform* p = t.Parent(); p; p = p->Parent())
        h = (h * 1000003u) ^ reinterpret_cast<std::uintptr_t>(p);
    return h;
}

int Depth(const Transform& t) {
    int d = 0;
    for (const Transform* p = t.Parent(); p; p = p->Parent()) ++d;
    return d;
}

Vector3 Abs(Vector3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
float MaxComponent(Vector3 v) { return std::max(v.x, std::max(v.y, v.z)); }

btTransform WorldPose(const Transform& t) {
    Vector3 p;
    Quaternion q;
    t.GetPositionAndRotation(p, q);
    return ToBt(p, q);
}

bool SameTransform(const btTransform& a, const btTransform& b) {
    return a.getOrigin() == b.getOrigin() && a.getBasis()[0] == b.getBasis()[0] &&
           a.getBasis()[1] == b.getBasis()[1] && a.getBasis()[2] == b.getBasis()[2];
}

}  // namespace

// ---- poses ----

bool IdentityBasis(const btMatrix3x3& m) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!SameBits(m[i][j], i == j ? btScalar(1) : btScalar(0))) return false;
    return true;
}

namespace {
// None of a row's three values is -0 or not finite.
inline bool PlainRow(const btVector3& row) {
#if defined(__SSE2__)
    // All three at once, as integers; the row's fourth float is left out.
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.m_floats));
    const __m128i exponent = _mm_set1_epi32(0x7f800000);
    const __m128i odd =
        _mm_or_si128(_mm_cmpeq_epi32(u, _mm_set1_epi32(static_cast<int>(0x80000000u))),
                     _mm_cmpeq_epi32(_mm_and_si128(u, exponent), exponent));
    return (_mm_movemask_ps(_mm_castsi128_ps(odd)) & 0x7) == 0;
#else
    for (int k = 0; k < 3; ++k) {
        std::uint32_t u;
        std::memcpy(&u, &row[k], sizeof u);
        if (u == 0x80000000u || (u & 0x7f800000u) == 0x7f800000u) return false;
    }
    return true;
#endif
}
}  // namespace

btTransform ShiftedPose(const btTransform& t, const btVector3& by) {
    // Each element of the bases' product is x * 1 + y * 0 + z * 0 over a row (x, y, z) of t's
    // basis: x itself, unless the row holds a -0 (the zeros' signs add) or a value that is not
    // finite. Only such a row is multiplied out, as Bullet would.
    const btMatrix3x3& m = t.getBasis();
    btMatrix3x3 basis = m;
    for (int i = 0; i < 3; ++i) {
        const btVector3& row = m[i];
        if (PlainRow(row)) continue;
        basis[i].setValue(row.x() + row.y() * btScalar(0) + row.z() * btScalar(0),
                          row.x() * btScalar(0) + row.y() + row.z() * btScalar(0),
                          row.x() * btScalar(0) + row.y() * btScalar(0) + row.z());
    }
    return btTransform(basis, t(by));
}

// ---- filter ----

bool LayerFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    bool collides = (p0->m_collisionFilterGroup & p1->m_collisionFilterMask) != 0 &&
                    (p1->m_collisionFilterGroup & p0->m_collisionFilterMask) != 0;
    if (!collides) return false;
    auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
    auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
    int l0 = o0->getUserIndex2(), l1 = o1->getUserIndex2();
    if (l0 >= 0 && l0 < 32 && l1 >= 0 && l1 < 32 &&
        ((Physics::LayerCollisionMask(l0) >> l1) & 1u) == 0)
        return false;
    return !world_.ObjectsIgnored(o0, o1);
}

// ---- body record ----

BodyImpl::BodyImpl(RigidBody* o, PhysicsWorldImpl* w)
    : owner(o),
      world(w),
      body(btRigidBody::btRigidBodyConstructionInfo(1.0f, &motion, &compound, btVector3(1, 1, 1))) {
    body.setUserPointer(this);
    body.setUserIndex(kBody);
    body.setUserIndex2(-1);
    // Gyroscopic terms bypass the angular factors, so a body frozen in rotation would still turn.
    body.setFlags(body.getFlags() & ~(BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY |
                                      BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_WORLD |
                                      BT_ENABLE_GYROSCOPIC_FORCE_EXPLICIT));
    body.setSleepingThresholds(kSleepLinear, kSleepAngular);
    beforeStep.setIdentity();
}

btVector3 BodyImpl::ComputeInertia(float mass) const {
    btVector3 inertia(0, 0, 0);
    int n = compound.getNumChildShapes();
    if (body.getCollisionShape() != &compound) {
        body.getCollisionShape()->calculateLocalInertia(mass, inertia);
    } else if (n == 1) {
        compound.getChildShape(0)->calculateLocalInertia(mass, inertia);
    } else if (n > 1) {
        compound.calculateLocalInertia(mass, inertia);
    } else {
        // No collider: a solid ball of radius 0.5.
        inertia.setValue(0.1f * mass, 0.1f * mass, 0.1f * mass);
    }
    return inertia;
}

void BodyImpl::ApplyMassAndKind(bool kindChanged) {
    float m = owner->mass;
    if (!(m > 0.0f)) {
        Log::Error("RigidBody on '" + owner->GetObject().Name() + "': mass " + std::to_string(m) +
                   " is not positive; using 0.001");
        m = 0.001f;
        owner->mass = m;
    }
    int flags = body.getCollisionFlags();
    if (owner->isKinematic) {
        body.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        body.setMassProps(0.0f, btVector3(0, 0, 0));
        body.setLinearVelocity(btVector3(0, 0, 0));
        body.setAngularVelocity(btVector3(0, 0, 0));
        motion.target = body.getWorldTransform();
        body.setMotionState(&motion);
        body.forceActivationState(DISABLE_DEACTIVATION);
    } else {
        // Bullet hands a dynamic body's interpolated pose to its motion state after every step;
        // the pose is read from the body itself, so a dynamic body has none.
        body.setMotionState(nullptr);
        body.setCollisionFlags(flags & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        localInertia = ComputeInertia(m);
        body.setMassProps(m, localInertia);
        if (kindChanged) {
            body.setLinearVelocity(btVector3(0, 0, 0));
            body.setAngularVelocity(btVector3(0, 0, 0));
        }
        body.forceActivationState(ACTIVE_TAG);
        body.setDeactivationTime(0);
    }
    body.updateInertiaTensor();
    if (kindChanged && inBullet) needsReadd = true;
}

void BodyImpl::ApplyConstraints() {
    std::uint32_t c = owner->constraints;
    btVector3 lf((c & FreezePositionX) ? 0.0f : 1.0f, (c & FreezePositionY) ? 0.0f : 1.0f,
                 (c & FreezePositionZ) ? 0.0f : 1.0f);
    btVector3 af((c & FreezeRotationX) ? 0.0f : 1.0f, (c & FreezeRotationY) ? 0.0f : 1.0f,
                 (c & FreezeRotationZ) ? 0.0f : 1.0f);
    body.setLinearFactor(lf);
    body.setAngularFactor(af);
    body.setLinearVelocity(body.getLinearVelocity() * lf);
    body.setAngularVelocity(body.getAngularVelocity() * af);
}

void BodyImpl::ApplyDamping() {
    float dt = world->StepLength() > 0.0f ? world->StepLength() : Time::FixedDeltaTime();
    // Bullet scales by (1 - d)^dt each step; pick d so that one step scales by 1 / (1 + drag * dt).
    auto convert = [dt](float drag) {
        if (!(drag > 0.0f)) return 0.0f;
        float d = 1.0f - std::pow(1.0f / (1.0f + drag * dt), 1.0f / dt);
        return std::clamp(d, 0.0f, 1.0f);
    };
    body.setDamping(convert(owner->drag), convert(owner->angularDrag));
    dampingStep = dt;
}

static bool RotationFrozen(std::uint32_t c) {
    return (c & FreezeRotationX) && (c & FreezeRotationY) && (c & FreezeRotationZ);
}

bool BodyImpl::PivotHidden() const {
    return owner->isKinematic || RotationFrozen(owner->constraints);
}

void BodyImpl::ApplyDef(bool force) {
    defPending = false;
    // Nearly every body of a step: nothing written to its fields since they were last applied.
    // That answer costs no call into the code that applies changes.
    if (!force && DefApplied()) return;
    ApplyChangedDef(force);
}

bool BodyImpl::DefApplied() const {
    const RigidBodyDef& d = *owner;
    return appliedOnce && d.mass == applied.mass && d.isKinematic == applied.isKinematic &&
           d.useGravity == applied.useGravity && d.drag == applied.drag &&
           d.angularDrag == applied.angularDrag && d.constraints == applied.constraints &&
           dampingStep == DampingStep();
}

float BodyImpl::DampingStep() const {
    return world->StepLength() > 0.0f ? world->StepLength() : Time::FixedDeltaTime();
}

void BodyImpl::ApplyChangedDef(bool force) {
    const RigidBodyDef& d = *owner;
    const float step = DampingStep();
    bool first = !appliedOnce;
    // Whether an offset shape may serve directly depends on these: choose the shape anew.
    if (!first && (applied.isKinematic || RotationFrozen(applied.constraints)) != PivotHidden())
        compoundDirty = true;
    bool kindChanged = !first && d.isKinematic != applied.isKinematic;
    if (force || first || kindChanged || d.mass != applied.mass) ApplyMassAndKind(kindChanged);
    if (force || first || d.useGravity != applied.useGravity) {
        if (d.useGravity) {
            body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            body.setGravity(ToBt(world->gravity));
        } else {
            body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
            body.setGravity(btVector3(0, 0, 0));
        }
    }
    if (force || first || d.drag != applied.drag || d.angularDrag != applied.angularDrag ||
        dampingStep != step)
        ApplyDamping();
    if (force || first || d.constraints != applied.constraints) ApplyConstraints();
    applied = d;
    appliedOnce = true;
}

void BodyImpl::Teleport(Vector3 p, Quaternion q) {
    btTransform t = ToBullet(ToBt(p, q));
    body.setWorldTransform(t);
    body.setInterpolationWorldTransform(t);
    motion.target = t;
    if (!owner->isKinematic) body.activate(true);
    version = owner->GetTransform().Version();
}

// ---- world ----

PhysicsWorldImpl::PhysicsWorldImpl(Scene& s, PhysicsWorld& o) : scene(s), owner(o) {
    RegisterCapsuleBox(dispatcher_);
    RegisterRoundPairs(dispatcher_);
    RegisterCompound(dispatcher_);
    world_.getPairCache()->setOverlapFilterCallback(&filter_);
    world_.setGravity(ToBt(gravity));
    // Only awake objects move; scenery that game code moves is updated by the sync.
    world_.setForceUpdateAllAabbs(false);
    // A moving body's tree bounds reach half its size ahead along its motion (a fast one's
    // further, see DynamicsWorld::updateAabbs): a fighter running or a ball flying leaves them
    // every few steps instead of every step, and each time it does the tree is searched for its
    // pairs again. The few pairs the looser bounds add cost less.
    broadphase_.setVelocityPrediction(DynamicsWorld::kPrediction);
    // The solver stops once an iteration changes no contact or joint row's velocity by more than
    // about 3 mm/s (the threshold is on its square), instead of always running all ten: resting
    // contacts, warm-started from the last step, settle in a few.
    world_.getSolverInfo().m_leastSquaresResidualThreshold = btScalar(1e-5);
    layerVersionSeen_ = Physics::LayerMatrixVersion();
}

PhysicsWorldImpl::~PhysicsWorldImpl() {
    // Normally every component has unregistered before its scene's systems go; whatever is left
    // is cut loose so that no component points into freed records.
    world_.ReleasePredictedContacts();
    for (auto& j : joints_) {
        if (j->inWorld) world_.removeConstraint(j->constraint.get());
        j->owner->impl_ = nullptr;
    }
    for (auto& c : colliders_) {
        if (c->staticInWorld) world_.removeCollisionObject(&c->object);
        c->owner->impl_ = nullptr;
    }
    for (auto& b : bodies_) {
        if (b->inBullet) world_.removeRigidBody(&b->body);
        b->owner->impl_ = nullptr;
    }
    joints_.clear();
    bodies_.clear();
    colliders_.clear();
}

void PhysicsWorldImpl::SetGravity(Vector3 g) {
    gravity = g;
    world_.setGravity(ToBt(g));
    for (auto& b : bodies_) {
        if (b->owner->useGravity) b->body.setGravity(ToBt(g));
        if (b->inWorld) b->body.activate(true);
    }
}

int PhysicsWorldImpl::BodiesInWorld() const {
    int n = 0;
    for (auto& b : bodies_) n += b->inWorld ? 1 : 0;
    return n;
}

int PhysicsWorldImpl::CollidersInWorld() const {
    int n = 0;
    for (auto& c : colliders_) n += (c->staticInWorld || (c->body && c->body->inWorld)) ? 1 : 0;
    return n;
}

BodyImpl* PhysicsWorldImpl::AddBody(RigidBody* rb) {
    auto b = std::make_unique<BodyImpl>(rb, this);
    b->serial = nextSerial_++;
    BodyImpl* raw = b.get();
    bodies_.push_back(std::move(b));
    raw->ApplyDef(true);
    return raw;
}

void PhysicsWorldImpl::BreakJointsOf(const BodyImpl& b) {
    for (auto& j : joints_) {
        if (j->a != &b && j->b != &b) continue;
        if (j->inWorld) world_.removeConstraint(j->constraint.get());
        j->inWorld = false;
        j->constraint.reset();
        j->a = j->b = nullptr;
        j->broken = true;
    }
}

void PhysicsWorldImpl::SetShapeOffset(BodyImpl& b, bool on, const btTransform& offset) {
    if (!b.offset && !on) return;
    const btTransform next = on ? offset : btTransform::getIdentity();
    if (b.offset && on && SameTransform(b.shapeOffset, next)) return;
    // From the old Bullet frame to the new one; the object's pose stays where it is.
    const btTransform change = b.shapeOffsetInverse * next;
    const btTransform changeInverse = change.inverse();
    btTransform w = b.body.getWorldTransform() * change;
    b.body.setWorldTransform(w);
    b.body.setInterpolationWorldTransform(w);
    b.motion.target = b.motion.target * change;
    // Joint frames are kept in the Bullet body's frame.
    for (auto& j : joints_) {
        if (!j->constraint || (j->a != &b && j->b != &b)) continue;
        const bool isA = j->a == &b;
        if (auto* h = dynamic_cast<btHingeConstraint*>(j->constraint.get())) {
            btTransform fa = h->getFrameOffsetA(), fb = h->getFrameOffsetB();
            (isA ? fa : fb) = changeInverse * (isA ? fa : fb);
            h->setFrames(fa, fb);
        } else if (auto* c = dynamic_cast<btConeTwistConstraint*>(j->constraint.get())) {
            btTransform fa = c->getFrameOffsetA(), fb = c->getFrameOffsetB();
            (isA ? fa : fb) = changeInverse * (isA ? fa : fb);
            c->setFrames(fa, fb);
        }
    }
    b.offset = on;
    b.shapeOffset = next;
    b.shapeOffsetInverse = next.inverse();
    b.shiftOnly = on && IdentityBasis(next.getBasis()) && IdentityBasis(b.shapeOffsetInverse.getBasis());
}

void PhysicsWorldImpl::RemoveBody(BodyImpl* b) {
    BreakJointsOf(*b);
    ClearCompound(*b);
    for (ColliderImpl* c : b->colliders) {
        c->body = nullptr;
        c->active = false;  // found again (static, or another body) before the next step
    }
    b->colliders.clear();
    if (b->inBullet) RemoveFromBullet(*b);
    auto it =
        std::find_if(bodies_.begin(), bodies_.end(), [b](const auto& p) { return p.get() == b; });
    writeOrder_.erase(std::remove(writeOrder_.begin(), writeOrder_.end(), b), writeOrder_.end());
    if (it != bodies_.end()) bodies_.erase(it);
}

ColliderImpl* PhysicsWorldImpl::AddCollider(Collider* c) {
    auto impl = std::make_unique<ColliderImpl>();
    impl->owner = c;
    impl->world = this;
    impl->id = nextId_++;
    impl->object.setUserPointer(impl.get());
    impl->object.setUserIndex(kStaticCollider);
    impl->object.setUserIndex2(-1);
    if (dynamic_cast<BoxCollider*>(c))
        impl->kind = ColliderImpl::Kind::Box;
    else if (dynamic_cast<SphereCollider*>(c))
        impl->kind = ColliderImpl::Kind::Sphere;
    else if (dynamic_cast<CapsuleCollider*>(c))
        impl->kind = ColliderImpl::Kind::Capsule;
    ColliderImpl* raw = impl.get();
    colliders_.push_back(std::move(impl));
    return raw;
}

void PhysicsWorldImpl::RemoveCollider(ColliderImpl* c) {
    for (ColliderImpl* other : c->ignoredWith) {
        ignored_.erase(PairKey(c->id, other->id));
        auto& list = other->ignoredWith;
        list.erase(std::remove(list.begin(), list.end(), c), list.end());
    }
    c->ignoredWith.clear();
    DetachCollider(*c);
    auto it = std::find_if(colliders_.begin(), colliders_.end(),
                           [c](const auto& p) { return p.get() == c; });
    if (it != colliders_.end()) colliders_.erase(it);
}

JointImpl* PhysicsWorldImpl::AddJoint(Joint* j) {
    auto impl = std::make_unique<JointImpl>();
    impl->owner = j;
    JointImpl* raw = impl.get();
    joints_.push_back(std::move(impl));
    return raw;
}

void PhysicsWorldImpl::RemoveJoint(JointImpl* j) {
    if (j->inWorld) world_.removeConstraint(j->constraint.get());
    auto it =
        std::find_if(joints_.begin(), joints_.end(), [j](const auto& p) { return p.get() == j; });
    if (it != joints_.end()) joints_.erase(it);
}

void PhysicsWorldImpl::MarkRefresh(ColliderImpl& c) {
    if (c.body)
        c.body->refresh = true;
    else
        c.refresh = true;
}

void PhysicsWorldImpl::SetIgnore(ColliderImpl* a, ColliderImpl* b, bool ignore) {
    if (!a || !b || a == b) return;
    std::uint64_t key = PairKey(a->id, b->id);
    if (ignore) {
        if (!ignored_.insert(key).second) return;
        a->ignoredWith.push_back(b);
        b->ignoredWith.push_back(a);
    } else {
        if (ignored_.erase(key) == 0) return;
        a->ignoredWith.erase(std::remove(a->ignoredWith.begin(), a->ignoredWith.end(), b),
                             a->ignoredWith.end());
        b->ignoredWith.erase(std::remove(b->ignoredWith.begin(), b->ignoredWith.end(), a),
                             b->ignoredWith.end());
    }
    // Pairs are filtered when they are made: drop and find the pairs of the smaller side again.
    if (a->body || !b->body)
        MarkRefresh(*a);
    else
        MarkRefresh(*b);
}

bool PhysicsWorldImpl::ObjectsIgnored(const btCollisionObject* o0,
                                      const btCollisionObject* o1) const {
    auto list = [](const btCollisionObject* o, ColliderImpl* const*& begin, std::size_t& n,
                   ColliderImpl*& single) {
        if (o->getUserIndex() == kStaticCollider) {
            single = static_cast<ColliderImpl*>(o->getUserPointer());
            begin = &single;
            n = 1;
        } else if (o->getUserIndex() == kBody) {
            auto* b = static_cast<BodyImpl*>(o->getUserPointer());
            begin = b->colliders.data();
            n = b->colliders.size();
        } else {
            begin = nullptr;
            n = 0;
        }
    };
    ColliderImpl* const* a = nullptr;
    ColliderImpl* const* b = nullptr;
    std::size_t na = 0, nb = 0;
    ColliderImpl *sa = nullptr, *sb = nullptr;
    list(o0, a, na, sa);
    list(o1, b, nb, sb);
    // A body without colliders touches nothing; its pairs are made when colliders arrive.
    if (na == 0 || nb == 0) return true;
    if (ignored_.empty()) return false;
    for (std::size_t i = 0; i < na; ++i)
        for (std::size_t k = 0; k < nb; ++k)
            if (!IsIgnored(a[i]->id, b[k]->id)) return false;
    return true;
}

void PhysicsWorldImpl::WakeTouching(const btCollisionObject* obj) {
    int n = dispatcher_.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher_.getManifoldByIndexInternal(i);
        const btCollisionObject* other = nullptr;
        if (m->getBody0() == obj)
            other = m->getBody1();
        else if (m->getBody1() == obj)
            other = m->getBody0();
        if (other) const_cast<btCollisionObject*>(other)->activate();
    }
}

void PhysicsWorldImpl::Refresh(btCollisionObject& o) {
    if (!o.getBroadphaseHandle()) return;
    // Whatever rested on a dropped pair must notice it is gone.
    WakeTouching(&o);
    o.activate();
    world_.refreshBroadphaseProxy(&o);
}

// ---- shapes ----

namespace {

Vector3 ShapeScale(Vector3 scale) { return Vector3::Max(Abs(scale), Vector3(1e-4f, 1e-4f, 1e-4f)); }

struct BoxSize {
    Vector3 half;
    float margin;
};
BoxSize BoxSizeOf(const ColliderShapeDesc& d, Vector3 s) {
    Vector3 half = Vector3::Max(Abs(Vector3::Scale(d.size, s)) * 0.5f, Vector3(1e-3f, 1e-3f, 1e-3f));
    // Bullet rounds boxes by the margin; keep it small against thin boxes.
    return {half, std::min(0.04f, 0.2f * std::min(half.x, std::min(half.y, half.z)))};
}

float SphereRadiusOf(const ColliderShapeDesc& d, Vector3 s) {
    return std::max(1e-3f, std::fabs(d.radius) * MaxComponent(s));
}

struct CapsuleSize {
    int dir;
    float radius;
    float cylinder;
};
CapsuleSize CapsuleSizeOf(const ColliderShapeDesc& d, Vector3 s) {
    int dir = std::clamp(d.direction, 0, 2);
    float axisScale = s[dir];
    float radial = std::max(s[(dir + 1) % 3], s[(dir + 2) % 3]);
    float r = std::max(1e-3f, std::fabs(d.radius) * radial);
    float h = std::max(std::fabs(d.height) * axisScale, 2.0f * r);
    return {dir, r, h - 2.0f * r};
}

// Gives an existing shape the state a new one of the same type would have, keeping its address.
template <class Shape>
void Reset(btCollisionShape& shape, const Shape& fresh) {
    void* user = shape.getUserPointer();
    static_cast<Shape&>(shape) = fresh;
    shape.setUserPointer(user);
}

}  // namespace

bool PhysicsWorldImpl::ResizeInPlace(ColliderImpl& c, const ColliderShapeDesc& d, Vector3 scale) {
    // Only a size changed (a growing or shrinking object): the shape keeps its address, so the
    // library's pairs, contacts and cached algorithms stay, and nothing is allocated.
    const ColliderShapeDesc& a = c.applied;
    if (!c.shape || d.kind != a.kind || !(d.center == a.center)) return false;
    BodyImpl* b = c.body;
    // A shape in a compound is rebuilt with the compound.
    if (b && b->body.getCollisionShape() != c.shape.get()) return false;
    const Vector3 s = ShapeScale(scale);
    switch (d.kind) {
        case ColliderShape::Box: {
            const BoxSize k = BoxSizeOf(d, s);
            btBoxShape fresh(ToBt(k.half));
            fresh.setMargin(k.margin);
            Reset(*c.shape, fresh);
            break;
        }
        case ColliderShape::Sphere:
            Reset(*c.shape, btSphereShape(SphereRadiusOf(d, s)));
            break;
        case ColliderShape::Capsule: {
            const CapsuleSize k = CapsuleSizeOf(d, s);
            if (k.dir != std::clamp(a.direction, 0, 2)) return false;  // another class of shape
            if (k.dir == 0)
                Reset(*c.shape, btCapsuleShapeX(k.radius, k.cylinder));
            else if (k.dir == 1)
                Reset(*c.shape, btCapsuleShape(k.radius, k.cylinder));
            else
                Reset(*c.shape, btCapsuleShapeZ(k.radius, k.cylinder));
            break;
        }
        case ColliderShape::Mesh:
            return false;
    }
    c.applied = d;
    c.appliedScale = scale;
    c.appliedVertCount = 0;
    c.appliedTriCount = 0;
    if (c.staticInWorld) {
        // The centre scales with the object.
        c.object.setWorldTransform(StaticTransform(c));
        world_.updateSingleAabb(&c.object);
        WakeTouching(&c.object);
    }
    if (b) {
        if (b->inBullet) WakeTouching(&b->body);
        b->shapeResized = true;
        if (b->offset) b->childPoseDirty = true;
    }
    return true;
}

void PhysicsWorldImpl::RebuildShape(ColliderImpl& c, const ColliderShapeDesc& d, Vector3 scale) {
    if (ResizeInPlace(c, d, scale)) return;
    const Vector3 s = ShapeScale(scale);
    std::unique_ptr<btCollisionShape> shape;
    std::vector<btScalar> verts;
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> array;
    switch (d.kind) {
        case ColliderShape::Box: {
            const BoxSize b = BoxSizeOf(d, s);
            auto box = std::make_unique<btBoxShape>(ToBt(b.half));
            box->setMargin(b.margin);
            shape = std::move(box);
            break;
        }
        case ColliderShape::Sphere:
            shape = std::make_unique<btSphereShape>(SphereRadiusOf(d, s));
            break;
        case ColliderShape::Capsule: {
            const CapsuleSize k = CapsuleSizeOf(d, s);
            if (k.dir == 0)
                shape = std::make_unique<btCapsuleShapeX>(k.radius, k.cylinder);
            else if (k.dir == 1)
                shape = std::make_unique<btCapsuleShape>(k.radius, k.cylinder);
            else
                shape = std::make_unique<btCapsuleShapeZ>(k.radius, k.cylinder);
            break;
        }
        case ColliderShape::Mesh: {
            const auto* v = d.vertices;
            const auto* t = d.triangles;
            if (v && t) {
                verts.reserve(v->size() * 3);
                for (const Vector3& p : *v) {
                    Vector3 q = Vector3::Scale(p, scale);
                    verts.insert(verts.end(), {q.x, q.y, q.z});
                }
                const int nv = static_cast<int>(v->size());
                bool bad = t->size() % 3 != 0;
                for (std::size_t i = 0; i + 2 < t->size(); i += 3) {
                    int a = (*t)[i], b = (*t)[i + 1], e = (*t)[i + 2];
                    if (a < 0 || b < 0 || e < 0 || a >= nv || b >= nv || e >= nv) {
                        bad = true;
                        continue;
                    }
                    indices.insert(indices.end(), {a, b, e});
                }
                if (bad)
                    Log::Error("MeshCollider on '" + c.owner->GetObject().Name() +
                               "': triangles must be index triples into the vertices; the bad ones "
                               "were left out");
            }
            if (!indices.empty()) {
                array = std::make_unique<btTriangleIndexVertexArray>(
                    static_cast<int>(indices.size() / 3), indices.data(),
                    static_cast<int>(3 * sizeof(int)), static_cast<int>(verts.size() / 3),
                    verts.data(), static_cast<int>(3 * sizeof(btScalar)));
                shape = std::make_unique<btBvhTriangleMeshShape>(array.get(), true);
            }
            break;
        }
    }
    c.applied = d;
    c.appliedScale = scale;
    c.appliedVertCount = d.vertices ? d.vertices->size() : 0;
    c.appliedTriCount = d.triangles ? d.triangles->size() : 0;
    if (c.body) {
        // The compound points at the old shape: empty it now, rebuild it before the step.
        ClearCompound(*c.body);
        c.body->compoundDirty = true;
    }
    if (c.staticInWorld) {
        if (shape) {
            c.object.setCollisionShape(shape.get());
            // A new centre moves the scenery even when its object stays put.
            c.object.setWorldTransform(StaticTransform(c));
            c.refresh = true;
        } else {
            world_.ReleasePredictedContacts();
            WakeTouching(&c.object);
            world_.removeCollisionObject(&c.object);
            c.staticInWorld = false;
            c.active = false;
        }
    }
    // Old shape first, then the arrays it reads.
    std::swap(c.meshVerts, verts);
    std::swap(c.meshIndices, indices);
    std::swap(c.meshArray, array);
    std::swap(c.shape, shape);
    shape.reset();
    array.reset();
}

btTransform PhysicsWorldImpl::ChildTransform(const BodyImpl& b, const ColliderImpl& c) const {
    const Transform& ct = c.owner->GetTransform();
    const Transform& bt = b.owner->GetTransform();
    Vector3 center = Vector3::Scale(c.applied.center, c.appliedScale);
    if (&ct == &bt) return btTransform(btQuaternion::getIdentity(), ToBt(center));
    Vector3 bp, cp;
    Quaternion bq, cq;
    bt.GetPositionAndRotation(bp, bq);
    ct.GetPositionAndRotation(cp, cq);
    Quaternion inv = Quaternion::Inverse(bq);
    Vector3 p = inv * (cp + cq * center - bp);
    return ToBt(p, inv * cq);
}

btTransform PhysicsWorldImpl::StaticTransform(const ColliderImpl& c) const {
    const Transform& t = c.owner->GetTransform();
    Vector3 p;
    Quaternion q;
    t.GetPositionAndRotation(p, q);
    Vector3 center = Vector3::Scale(c.applied.center, c.appliedScale);
    return ToBt(p + q * center, q);
}

BodyImpl* PhysicsWorldImpl::FindBody(const ColliderImpl& c) const {
    for (const Transform* t = &c.owner->GetTransform(); t; t = t->Parent()) {
        if (RigidBody* rb = t->GetObject().GetComponent<RigidBody>()) {
            if (rb->IsDestroyed()) continue;
            return &rb->EnsureImpl();
        }
    }
    return nullptr;
}

void PhysicsWorldImpl::ClearCompound(BodyImpl& b) {
    for (int i = b.compound.getNumChildShapes() - 1; i >= 0; --i)
        b.compound.removeChildShapeByIndex(i);
    // A body using a collider's shape directly lets go of it now: the shape may be freed before
    // the next step.
    if (b.body.getCollisionShape() != &b.compound) {
        b.body.setCollisionShape(&b.compound);
        b.refresh = true;
    }
}

void PhysicsWorldImpl::AddStatic(ColliderImpl& c) {
    c.object.setCollisionShape(c.shape.get());
    c.object.setWorldTransform(StaticTransform(c));
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    if (c.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    c.object.setCollisionFlags(flags);
    c.layer = c.owner->GetObject().Layer();
    c.object.setUserIndex2(c.layer);
    world_.addCollisionObject(&c.object, btBroadphaseProxy::StaticFilter,
                              btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    // Asleep like Bullet's own static bodies: pairs of sleeping bodies with scenery then cost
    // nothing, and its bounds are updated only when it moves.
    c.object.setActivationState(ISLAND_SLEEPING);
    c.staticInWorld = true;
    c.refresh = false;
    WakeTouching(&c.object);
}

void PhysicsWorldImpl::AttachToBody(ColliderImpl& c, BodyImpl& b) {
    auto it = std::lower_bound(
        b.colliders.begin(), b.colliders.end(), &c,
        [](const ColliderImpl* x, const ColliderImpl* y) { return x->id < y->id; });
    b.colliders.insert(it, &c);
    c.body = &b;
    b.compoundDirty = true;
    b.setChanged = true;
}

void PhysicsWorldImpl::DetachCollider(ColliderImpl& c) {
    if (c.body) {
        BodyImpl& b = *c.body;
        b.colliders.erase(std::remove(b.colliders.begin(), b.colliders.end(), &c),
                          b.colliders.end());
        ClearCompound(b);
        b.compoundDirty = true;
        b.setChanged = true;
        b.body.activate(true);
        c.body = nullptr;
    }
    if (c.staticInWorld) {
        world_.ReleasePredictedContacts();
        WakeTouching(&c.object);
        world_.removeCollisionObject(&c.object);
        c.staticInWorld = false;
    }
    c.active = false;
}

// ---- the step ----

void PhysicsWorldImpl::SyncBodies() {
    for (std::size_t i = 0; i < bodies_.size(); ++i) {
        BodyImpl& b = *bodies_[i];
        bool want = b.owner->GetObject().ActiveInHierarchy();
        const bool parked = want && b.Parked();
        b.jointNeeded = false;  // found again by MarkJointNeeds, after the colliders
        if (parked) {
            // Outside the library its fields change nothing; they are applied once it leaves
            // the park (SyncBodyShapeAndPose), before anything reads them.
            b.defPending = true;
            continue;
        }
        b.ApplyDef(false);
        if (!want && b.inWorld) {
            if (b.inBullet) RemoveFromBullet(b);
            b.inWorld = false;
            for (ColliderImpl* c : b.colliders) c->reattach = true;
        } else if (want && !b.inWorld) {
            // Colliders below it that belong to a body further up (or to none) now belong to it.
            scratchColliders_.clear();
            b.owner->GetObject().GetComponentsInChildren<Collider>(scratchColliders_, false);
            for (Collider* c : scratchColliders_)
                if (c->Impl()) c->Impl()->reattach = true;
        }
    }
}

static bool SameShape(const ColliderImpl& c, const ColliderShapeDesc& d) {
    const ColliderShapeDesc& a = c.applied;
    return a.kind == d.kind && a.center == d.center && a.size == d.size && a.radius == d.radius &&
           a.height == d.height && a.direction == d.direction && a.vertices == d.vertices &&
           a.triangles == d.triangles && a.meshRevision == d.meshRevision &&
           c.appliedVertCount == (d.vertices ? d.vertices->size() : 0) &&
           c.appliedTriCount == (d.triangles ? d.triangles->size() : 0);
}

// Inline: it runs for every collider in the library, every step.
[[gnu::always_inline]] static inline bool ShapeUnchanged(const ColliderImpl& c) {
    // Their ShapeMatches are final: called through the concrete type, each is a few compares.
    const Collider& o = *c.owner;
    switch (c.kind) {
        case ColliderImpl::Kind::Box:
            return static_cast<const BoxCollider&>(o).ShapeMatches(c.applied);
        case ColliderImpl::Kind::Sphere:
            return static_cast<const SphereCollider&>(o).ShapeMatches(c.applied);
        case ColliderImpl::Kind::Capsule:
            return static_cast<const CapsuleCollider&>(o).ShapeMatches(c.applied);
        case ColliderImpl::Kind::Other:
            break;
    }
    return o.ShapeMatches(c.applied);
}

// In the library, and nothing SyncCollider looks at changed since the last step (pose, shape
// fields, switches, trigger flag, layer): that call would change nothing.
bool PhysicsWorldImpl::ColliderQuiet(ColliderImpl& c) const {
    if (!c.active || c.reattach || c.refresh) return false;
    const Collider& o = *c.owner;
    if (!o.Enabled() || o.IsDestroyed() || o.isTrigger != c.trigger) return false;
    const SceneObject& object = o.GetObject();
    if (!object.ActiveInHierarchy() || (!c.body && object.Layer() != c.layer)) return false;
    return object.GetTransform().Version() == c.version && ShapeUnchanged(c);
}

void PhysicsWorldImpl::SyncCollider(ColliderImpl& c) {
    Collider& o = *c.owner;
    bool want = o.Enabled() && o.GetObject().ActiveInHierarchy() && !o.IsDestroyed();
    if (!want && !c.active && !c.body && !c.staticInWorld) {
        // Off and out of the library (a living fighter's bone colliders): nothing to follow.
        // Its pose is not taken as seen either, so that a change made meanwhile (a new scale)
        // counts once it is switched on.
        c.reattach = false;
        return;
    }
    const Transform& t = o.GetTransform();
    std::uint32_t ver = t.Version();
    bool moved = ver != c.version;
    c.version = ver;
    if (want) {
        Vector3 scale = (moved || !c.shape) ? t.LossyScale() : c.appliedScale;
        if (!c.shape || !(scale == c.appliedScale) || !ShapeUnchanged(c)) {
            ColliderShapeDesc d = o.Shape();
            if (!c.shape || !SameShape(c, d) || !(scale == c.appliedScale))
                RebuildShape(c, d, scale);
        }
        if (!c.shape) want = false;
    }
    BodyImpl* target = nullptr;
    if (want) {
        if (c.applied.kind == ColliderShape::Mesh) {
            target = nullptr;
        } else if (!c.active || c.reattach ||
                   (moved && layoutChanged_ && ChainHash(t) != c.chainHash)) {
            // Only a reparenting (which changes the scene's layout) changes the chain.
            target = FindBody(c);
            c.chainHash = ChainHash(t);
        } else {
            target = c.body;
        }
    }
    c.reattach = false;
    bool trigger = o.isTrigger;
    if (want != c.active || target != c.body) {
        DetachCollider(c);
        if (want) {
            c.active = true;
            c.trigger = trigger;
            if (target)
                AttachToBody(c, *target);
            else
                AddStatic(c);
        }
        return;
    }
    if (!want) return;
    if (c.body) {
        if (moved && &t != &c.body->owner->GetTransform()) c.body->childPoseDirty = true;
        if (trigger != c.trigger) {
            c.trigger = trigger;
            c.body->compoundDirty = true;
        }
        return;
    }
    if (moved) {
        c.object.setWorldTransform(StaticTransform(c));
        world_.updateSingleAabb(&c.object);
        WakeTouching(&c.object);
    }
    if (trigger != c.trigger) {
        c.trigger = trigger;
        int flags = c.object.getCollisionFlags() & ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
        c.object.setCollisionFlags(flags |
                                   (trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
    }
    int layer = o.GetObject().Layer();
    if (layer != c.layer) {
        c.layer = layer;
        c.object.setUserIndex2(layer);
        c.refresh = true;
    }
    if (c.refresh) {
        Refresh(c.object);
        c.refresh = false;
    }
}

void PhysicsWorldImpl::AddToBullet(BodyImpl& b) {
    b.layer = b.owner->GetObject().Layer();
    b.body.setUserIndex2(b.layer);
    world_.addRigidBody(&b.body);
    b.inBullet = true;
    b.needsReadd = false;
    b.refresh = false;
    b.setChanged = false;
    writeOrderDirty_ = true;
}

void PhysicsWorldImpl::RemoveFromBullet(BodyImpl& b) {
    world_.ReleasePredictedContacts();
    for (auto& j : joints_)
        if (j->inWorld && (j->a == &b || j->b == &b)) {
            world_.removeConstraint(j->constraint.get());
            j->inWorld = false;
        }
    WakeTouching(&b.body);
    world_.removeRigidBody(&b.body);
    b.inBullet = false;
    writeOrderDirty_ = true;
}

void PhysicsWorldImpl::MarkJointNeeds() {
    for (auto& jp : joints_) {
        JointImpl& j = *jp;
        if (j.broken) continue;
        Joint& o = *j.owner;
        // Nothing between here and SyncJoints can change these: it reads them from here.
        if (!j.own) j.own = o.GetComponent<RigidBody>();
        RigidBody* rbA = j.own.Get();
        RigidBody* rbB = o.connectedBody.Get();
        j.seenA = rbA ? rbA->Impl() : nullptr;
        j.seenB = rbB ? rbB->Impl() : nullptr;
        j.seenConnected = rbB != nullptr;
        j.seenOn = o.Enabled() && o.GetObject().ActiveInHierarchy();
        BodyImpl* a = j.seenA;
        BodyImpl* b = j.seenB;
        // Built, out of the world and with nothing to solve: SyncJoints would leave it as it is.
        j.idle = j.constraint && !j.inWorld && a == j.a && b == j.b &&
                 (!j.seenOn || (a->owner->isKinematic && (!b || b->owner->isKinematic)));
        if (!j.seenOn || !a) continue;
        if (!a->owner->isKinematic || (b && !b->owner->isKinematic)) {
            a->jointNeeded = true;
            if (b) b->jointNeeded = true;
        }
    }
}

void PhysicsWorldImpl::ApplyShapeMetrics(BodyImpl& b) {
    if (!b.owner->isKinematic) {
        b.localInertia = b.ComputeInertia(b.owner->mass);
        b.body.setMassProps(b.owner->mass, b.localInertia);
        b.body.updateInertiaTensor();
    }
    if (!b.colliders.empty()) {
        // Continuous collision only for a body crossing more than its own size in one step:
        // slower ones cannot pass through anything, and the sweep costs.
        btVector3 lo, hi;
        b.body.getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
        btVector3 ext = hi - lo;
        float smallest = std::max(1e-3f, std::min(ext.x(), std::min(ext.y(), ext.z())));
        b.body.setCcdMotionThreshold(smallest);
        b.body.setCcdSweptSphereRadius(0.4f * smallest);
    }
    if (!b.owner->isKinematic) b.body.activate(true);
}

void PhysicsWorldImpl::SyncBodyShapeAndPose(BodyImpl& b) {
    if (!b.owner->GetObject().ActiveInHierarchy()) return;
    if (b.defPending) b.ApplyDef(false);
    if (b.compoundDirty) {
        ClearCompound(b);
        bool allTriggers = !b.colliders.empty();
        for (ColliderImpl* c : b.colliders) {
            c->shape->setUserPointer(c);
            allTriggers = allTriggers && c->trigger;
        }
        // One collider: its shape serves directly, sparing every pair the compound's extra
        // dispatch and its looser bounds. Off the body's origin only where the pivot cannot show.
        const ColliderImpl* only = b.colliders.size() == 1 ? b.colliders.front() : nullptr;
        bool direct = false, shifted = false;
        btTransform shift = btTransform::getIdentity();
        if (only) {
            if (&only->owner->GetTransform() == &b.owner->GetTransform() &&
                only->applied.center == Vector3()) {
                direct = true;
            } else if (b.PivotHidden()) {
                direct = shifted = true;
                shift = ChildTransform(b, *only);
            }
        }
        SetShapeOffset(b, shifted, shift);
        if (direct) {
            b.body.setCollisionShape(only->shape.get());
            b.refresh = true;
        } else {
            for (ColliderImpl* c : b.colliders)
                b.compound.addChildShape(ChildTransform(b, *c), c->shape.get());
        }
        int flags = b.body.getCollisionFlags() & ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
        b.body.setCollisionFlags(flags |
                                 (allTriggers ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
        ApplyShapeMetrics(b);
        if (b.setChanged && b.inWorld) b.refresh = true;
        b.setChanged = false;
        b.compoundDirty = false;
        b.childPoseDirty = false;
        b.shapeResized = false;
    } else if (b.childPoseDirty && b.body.getCollisionShape() == &b.compound) {
        const int n = static_cast<int>(b.colliders.size());
        for (int i = 0; i < n; ++i)
            b.compound.updateChildTransform(
                i, ChildTransform(b, *b.colliders[static_cast<std::size_t>(i)]), i + 1 == n);
        b.childPoseDirty = false;
    } else if (b.childPoseDirty && b.offset) {
        SetShapeOffset(b, true, ChildTransform(b, *b.colliders.front()));
        b.childPoseDirty = false;
    }
    if (b.shapeResized) {
        ApplyShapeMetrics(b);
        b.shapeResized = false;
    }
    const Transform& t = b.owner->GetTransform();
    std::uint32_t ver = t.Version();
    bool placed = false;
    auto place = [&] {
        btTransform pose = b.ToBullet(WorldPose(t));
        b.body.setWorldTransform(pose);
        b.body.setInterpolationWorldTransform(pose);
        b.motion.target = pose;
        b.version = ver;
        placed = true;
    };
    if (!b.inWorld) {
        place();
        b.inWorld = true;
    }
    bool parked = b.owner->isKinematic && b.colliders.empty() && !b.jointNeeded;
    if (parked) {
        // Its pose is read from the object when something needs it (a joint being built, the
        // body rejoining Bullet), not copied every step.
        if (b.inBullet) RemoveFromBullet(b);
        return;
    }
    if (!b.inBullet) {
        if (!placed) place();
        AddToBullet(b);
    } else if (ver != b.version) {
        btTransform pose = b.ToBullet(WorldPose(t));
        if (b.owner->isKinematic) {
            b.motion.target = pose;
        } else {
            b.body.setWorldTransform(pose);
            b.body.setInterpolationWorldTransform(pose);
            b.body.activate(true);
        }
        b.version = ver;
    }
    if (b.needsReadd) {
        // The broadphase groups of kinematic and dynamic bodies differ.
        world_.ReleasePredictedContacts();
        world_.removeRigidBody(&b.body);
        world_.addRigidBody(&b.body);
        b.needsReadd = false;
        b.refresh = false;
    }
    int layer = b.owner->GetObject().Layer();
    if (layer != b.layer) {
        b.layer = layer;
        b.body.setUserIndex2(layer);
        b.refresh = true;
    }
    if (b.refresh) {
        Refresh(b.body);
        b.refresh = false;
    }
    b.beforeStep = b.body.getWorldTransform();
}

void PhysicsWorldImpl::BuildJoint(JointImpl& j) {
    Joint& o = *j.owner;
    RigidBody* rbA = j.own.Get();
    RigidBody* rbB = o.connectedBody.Get();
    BodyImpl* a = rbA->Impl();
    BodyImpl* b = rbB ? rbB->Impl() : nullptr;
    for (BodyImpl* body : {a, b}) {
        if (!body || body->inBullet) continue;
        const Transform& t = body->owner->GetTransform();
        body->body.setWorldTransform(body->ToBullet(WorldPose(t)));
    }
    Vector3 anchor = Vector3::Scale(o.anchor, o.GetTransform().LossyScale());
    Vector3 x = o.axis.Normalized();
    if (x.SqrMagnitude() == 0.0f) x = Vector3::Right();
    Vector3 hint = Vector3::Up();
    if (o.Kind() == JointKind::ConeTwist) hint = static_cast<CharacterJoint&>(o).swingAxis;
    Vector3 y = Vector3::ProjectOnPlane(hint, x).Normalized();
    if (y.SqrMagnitude() == 0.0f) {
        y = Vector3::ProjectOnPlane(std::fabs(x.y) < 0.9f ? Vector3::Up() : Vector3::Right(), x)
                .Normalized();
    }
    Vector3 z = Vector3::Cross(x, y);
    btMatrix3x3 basis;
    if (o.Kind() == JointKind::Hinge) {
        // Bullet hinges turn about the frame's z axis.
        basis.setValue(y.x, z.x, x.x, y.y, z.y, x.y, y.z, z.z, x.z);
    } else {
        basis.setValue(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
    }
    btTransform frameA = a->shapeOffsetInverse * btTransform(basis, ToBt(anchor));
    btTransform frameB =
        b ? b->body.getWorldTransform().inverse() * (a->body.getWorldTransform() * frameA) : frameA;
    if (o.Kind() == JointKind::ConeTwist) {
        auto& cj = static_cast<CharacterJoint&>(o);
        std::unique_ptr<btConeTwistConstraint> c =
            b ? std::make_unique<btConeTwistConstraint>(a->body, b->body, frameA, frameB)
              : std::make_unique<btConeTwistConstraint>(a->body, frameA);
        // Bullet: span 2 about the frame's y (the swing axis), span 1 about its z.
        c->setLimit(std::fabs(cj.swing2Limit) * Mathf::Deg2Rad,
                    std::fabs(cj.swing1Limit) * Mathf::Deg2Rad,
                    std::fabs(cj.twistLimit) * Mathf::Deg2Rad);
        j.constraint = std::move(c);
    } else {
        auto& hj = static_cast<HingeJoint&>(o);
        std::unique_ptr<btHingeConstraint> c =
            b ? std::make_unique<btHingeConstraint>(a->body, b->body, frameA, frameB, false)
              : std::make_unique<btHingeConstraint>(a->body, frameA, false);
        if (hj.useLimits) c->setLimit(hj.minAngle * Mathf::Deg2Rad, hj.maxAngle * Mathf::Deg2Rad);
        j.constraint = std::move(c);
    }
    j.a = a;
    j.b = b;
}

void PhysicsWorldImpl::SyncJoints() {
    for (auto& jp : joints_) {
        JointImpl& j = *jp;
        if (j.broken || j.idle) continue;
        Joint& o = *j.owner;
        BodyImpl* a = j.seenA;
        BodyImpl* b = j.seenB;
        const bool connected = j.seenConnected;
        const bool on = j.seenOn;
        if (j.constraint && (a != j.a || b != j.b)) {
            // The linked bodies changed under it: a joint does not survive losing its bodies.
            if (j.inWorld) world_.removeConstraint(j.constraint.get());
            j.constraint.reset();
            j.inWorld = false;
            j.broken = true;
            continue;
        }
        bool ready = a && a->inWorld && (!connected || (b && b->inWorld));
        bool simulated = a && a->inBullet && (!b || b->inBullet);
        if (!j.constraint) {
            if (!ready || !on) continue;
            BuildJoint(j);
        }
        // Two kinematic ends leave nothing to solve.
        bool want = ready && simulated && on &&
                    !(a->owner->isKinematic && (!b || b->owner->isKinematic));
        if (want && !j.inWorld) {
            world_.addConstraint(j.constraint.get(), !o.enableCollision);
            j.inWorld = true;
            a->body.activate(true);
            if (b) b->body.activate(true);
        } else if (!want && j.inWorld) {
            world_.removeConstraint(j.constraint.get());
            j.inWorld = false;
        }
    }
}

void PhysicsWorldImpl::WriteBack() {
    bool resort = writeOrderDirty_;
    if (writeOrderDirty_) {
        writeOrder_.clear();
        for (auto& b : bodies_)
            if (b->inBullet) writeOrder_.push_back(b.get());
        writeOrderDirty_ = false;
    }
    // Depths change only by reparenting, which changes the scene's layout.
    if (resort || layoutChanged_) {
        for (BodyImpl* b : writeOrder_) {
            int d = Depth(b->owner->GetTransform());
            if (d != b->depth) {
                b->depth = d;
                resort = true;
            }
        }
    }
    // Parents before children, so that a child's world pose is written under its parent's new one.
    if (resort)
        std::sort(writeOrder_.begin(), writeOrder_.end(), [](const BodyImpl* x, const BodyImpl* y) {
            return x->depth != y->depth ? x->depth < y->depth : x->serial < y->serial;
        });
    written_.clear();
    for (BodyImpl* b : writeOrder_) {
        if (b->owner->isKinematic && b->offset && lastStep_ > 0.0f) {
            auto arm = [b](const btTransform& t) { return b->ObjectOrigin(t) - t.getOrigin(); };
            b->velocityShift = (arm(b->body.getWorldTransform()) - arm(b->beforeStep)) / lastStep_;
        }
        if (b->owner->isKinematic || !b->body.isActive()) continue;
        const btTransform& bt = b->body.getWorldTransform();
        if (SameTransform(bt, b->beforeStep)) continue;
        const btTransform wt = b->ToObject(bt);
        b->owner->GetTransform().SetPositionAndRotation(FromBt(wt.getOrigin()),
                                                        FromBt(wt.getRotation()));
        written_.push_back(b);
    }
    // The physics moved these itself: nothing for the next step to push back.
    for (BodyImpl* b : written_) {
        b->version = b->owner->GetTransform().Version();
        for (ColliderImpl* c : b->colliders) c->version = c->owner->GetTransform().Version();
    }
}

ColliderImpl* PhysicsWorldImpl::Resolve(const btCollisionObject* o, int index) const {
    if (o->getUserIndex() == kStaticCollider)
        return static_cast<ColliderImpl*>(o->getUserPointer());
    if (o->getUserIndex() != kBody) return nullptr;
    auto* b = static_cast<BodyImpl*>(o->getUserPointer());
    if (b->body.getCollisionShape() != &b->compound)
        return b->colliders.empty() ? nullptr : b->colliders.front();
    int n = b->compound.getNumChildShapes();
    if (n == 0) return nullptr;
    if (index >= 0 && index < n)
        return static_cast<ColliderImpl*>(b->compound.getChildShape(index)->getUserPointer());
    return b->colliders.empty() ? nullptr : b->colliders.front();
}

void PhysicsWorldImpl::CollectContacts() {
    contacts_.clear();
    const int n = dispatcher_.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher_.getManifoldByIndexInternal(i);
        const int np = m->getNumContacts();
        int k = -1;
        for (int p = 0; p < np; ++p)
            if (m->getContactPoint(p).getDistance() <= 0.0f) {
                k = p;
                break;
            }
        if (k < 0) continue;
        const btManifoldPoint& pt = m->getContactPoint(k);
        ColliderImpl* c0 = Resolve(m->getBody0(), pt.m_index0);
        ColliderImpl* c1 = Resolve(m->getBody1(), pt.m_index1);
        if (!c0 || !c1 || c0 == c1) continue;
        btVector3 normal = pt.m_normalWorldOnB;  // from body1 towards body0
        btVector3 point = (pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f;
        if (c0->id > c1->id) {
            std::swap(c0, c1);
            normal = -normal;
        }
        contacts_.push_back({PairKey(c0->id, c1->id), c0, c1, point, normal});
    }
    // Pair order fixes the dispatch order: registration order, the same in every run.
    std::sort(contacts_.begin(), contacts_.end(),
              [](const ContactRecord& x, const ContactRecord& y) { return x.key < y.key; });
    contacts_.erase(
        std::unique(contacts_.begin(), contacts_.end(),
                    [](const ContactRecord& x, const ContactRecord& y) { return x.key == y.key; }),
        contacts_.end());
}

static void Deliver(SceneObject& object, const Contact& contact) {
    const auto& components = object.Components();
    // Components made during this step (by a handler, or by an OnPhysicsStep) meet their first
    // contact in the next step, after the OnStart the scene runs before it.
    const std::size_t n = components.size();
    for (std::size_t i = 0; i < n && i < components.size(); ++i) {
        Component* c = components[i].get();
        if ((c->Hooks() & kHookContact) && !c->IsDestroyed() && !c->IsStartPending())
            c->OnContact(contact);
    }
}

// The object that hears a collider's contacts besides the collider's own: its body's, when that
// is another object. Null when there is none.
static SceneObject* BodyObjectOf(const ColliderImpl& c) {
    if (!c.body) return nullptr;
    SceneObject& o = c.body->owner->GetObject();
    return &o == &c.owner->GetObject() ? nullptr : &o;
}

static bool Listens(const ColliderImpl& c) {
    if (c.owner->GetObject().ListensToContacts()) return true;
    const SceneObject* b = BodyObjectOf(c);
    return b && b->ListensToContacts();
}

void PhysicsWorldImpl::DeliverSide(const ColliderImpl& self, const ColliderImpl& other, bool first,
                                   const btVector3& point, const btVector3& normal) {
    // Most touching pairs of a match are a fighter on the floor or against a wall: nothing on
    // either object listens, so no contact is even made up for them.
    if (!Listens(self)) return;
    SceneObject& obj = self.owner->GetObject();
    SceneObject* bodyObject = BodyObjectOf(self);
    Contact c;
    c.thisCollider = self.owner;
    c.collider = other.owner;
    c.body = other.body ? other.body->owner : nullptr;
    c.object = &other.owner->GetObject();
    c.first = first;
    c.point = FromBt(point);
    c.normal = FromBt(normal);
    // A handler on the first object may have added or destroyed components on the other: each
    // is asked when its turn comes.
    if (obj.ListensToContacts()) Deliver(obj, c);
    if (bodyObject && bodyObject->ListensToContacts()) Deliver(*bodyObject, c);
}

void PhysicsWorldImpl::DispatchContacts() {
    // Handlers cannot reach contacts_ or the library's state: structural changes they make wait
    // for the next step's sync, and destruction for the end of the frame, so every record here
    // stays valid throughout.
    dispatching_ = true;
    for (std::size_t i = 0; i < contacts_.size(); ++i) {
        const ContactRecord& r = contacts_[i];
        if (!Listens(*r.a) && !Listens(*r.b)) continue;
        const bool first =
            !std::binary_search(previousKeys_.begin(), previousKeys_.end(), r.key);
        DeliverSide(*r.a, *r.b, first, r.point, r.normal);
        DeliverSide(*r.b, *r.a, first, r.point, -r.normal);
    }
    dispatching_ = false;
    previousKeys_.clear();
    for (const ContactRecord& r : contacts_) previousKeys_.push_back(r.key);
}

void PhysicsWorldImpl::Step(float step) {
    lastStep_ = step;
    layoutChanged_ = scene.LayoutStamp() != layoutSeen_;
    layoutSeen_ = scene.LayoutStamp();
    bool refreshAll = false;
    if (layerVersionSeen_ != Physics::LayerMatrixVersion()) {
        layerVersionSeen_ = Physics::LayerMatrixVersion();
        refreshAll = true;
    }
    SyncBodies();
    // Most colliders and bodies of a match are a living fighter's bones, off and parked: they
    // cost a check here, not a call.
    for (std::size_t i = 0; i < colliders_.size(); ++i) {
        ColliderImpl& c = *colliders_[i];
        if (c.OffAndOut()) {
            c.reattach = false;
            continue;
        }
        if (!ColliderQuiet(c)) SyncCollider(c);
    }
    MarkJointNeeds();
    // Most bodies of a match are a living fighter's animated bones, parked outside the library:
    // nothing to do for them until they change.
    for (std::size_t i = 0; i < bodies_.size(); ++i)
        if (!bodies_[i]->Parked()) SyncBodyShapeAndPose(*bodies_[i]);
    SyncJoints();
    if (refreshAll) {
        // The layer matrix changed: every pair is judged again.
        for (auto& b : bodies_)
            if (b->inBullet) Refresh(b->body);
        for (auto& c : colliders_)
            if (c->staticInWorld) Refresh(c->object);
    }
    world_.stepSimulation(step, 0, step);
    WriteBack();
    CollectContacts();
    DispatchContacts();
}

// ---- queries ----

namespace {
struct ClosestHit : btCollisionWorld::ClosestRayResultCallback {
    ClosestHit(const btVector3& from, const btVector3& to, std::uint32_t mask)
        : ClosestRayResultCallback(from, to), layerMask(mask) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (!ClosestRayResultCallback::needsCollision(proxy)) return false;
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        int layer = o->getUserIndex2();
        return layer < 0 || layer > 31 || ((layerMask >> layer) & 1u) != 0;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r,
                             bool normalInWorldSpace) override {
        childIndex = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
    }
    std::uint32_t layerMask;
    int childIndex = -1;
};
}  // namespace

bool PhysicsWorldImpl::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit,
                               float maxDistance, std::uint32_t mask) const {
    Vector3 dir = direction.Normalized();
    if (dir.SqrMagnitude() == 0.0f || !(maxDistance > 0.0f)) return false;
    float len = std::min(maxDistance, 1e5f);
    btVector3 from = ToBt(origin), to = ToBt(origin + dir * len);
    ClosestHit cb(from, to, mask);
    const_cast<DynamicsWorld&>(world_).rayTest(from, to, cb);
    if (!cb.hasHit()) return false;
    hit.point = FromBt(cb.m_hitPointWorld);
    hit.normal = FromBt(cb.m_hitNormalWorld);
    hit.distance = cb.m_closestHitFraction * len;
    ColliderImpl* c = Resolve(cb.m_collisionObject,
                              cb.m_collisionObject->getUserIndex() == kBody ? cb.childIndex : -1);
    hit.collider = c ? c->owner : nullptr;
    hit.body = c && c->body ? c->body->owner : nullptr;
    return true;
}

}  // namespace engine::detail
