#pragma once

// Bullet-side records of bodies, colliders and joints. Included only by this module's sources:
// no Bullet type leaves engine/physics.

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "engine/physics/Collider.h"
#include "engine/physics/ContactSolver.h"
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"

namespace engine::detail {

inline btVector3 ToBt(Vector3 v) { return {v.x, v.y, v.z}; }
inline Vector3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(Quaternion q) { return {q.x, q.y, q.z, q.w}; }
inline Quaternion FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
inline btTransform ToBt(Vector3 p, Quaternion q) {
    return btTransform(ToBt(q.Normalized()), ToBt(p));
}

// The basis is, to the bit, the identity (no -0 among its zeros).
bool IdentityBasis(const btMatrix3x3& m);
// t * (identity, by), bit for bit what Bullet's product of the two gives, for less than half its
// cost.
btTransform ShiftedPose(const btTransform& t, const btVector3& by);

// Stored in btCollisionObject::getUserIndex so the filter and the contact pass know what the
// user pointer is.
enum ObjectKind : int { kStaticCollider = 1, kBody = 2 };

// Bullet's world, with one addition. The contacts that continuous collision predicts for a fast
// body live in the dispatcher's manifold list until the next step releases them, and removing
// either object from the world leaves them pointing at it. Whoever removes an object between
// steps drops them first (they are made again at the next step's start anyway).
class DynamicsWorld : public btDiscreteDynamicsWorld {
public:
    DynamicsWorld(btDispatcher* dispatcher, btDbvtBroadphase* broadphase,
                  btConstraintSolver* solver, btCollisionConfiguration* config)
        : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config), tree_(*broadphase) {}
    void ReleasePredictedContacts() { releasePredictiveContacts(); }
    // Every box through Bullet's own update, for the tests that hold the two side by side.
    void SetPlainAabbUpdates(bool plain) { plainAabbUpdates_ = plain; }

    // How far ahead a body's tree bounds reach along its motion, as a fraction of its size.
    static constexpr btScalar kPrediction = btScalar(0.5);

protected:
    // A body whose bounds leave their tree box makes the tree search for its pairs at once. The
    // box reaches kPrediction of the body's size ahead; a ball in flight covers more than that
    // in one step, so it searches every step. A faster body's box reaches as far as it goes in
    // kStepsAhead steps instead. Only which pairs are looked at changes: a pair's contacts come
    // from the shapes themselves.
    void updateAabbs() override {
        const btScalar reach = getDispatchInfo().m_timeStep * kStepsAhead;
        for (int i = 0; i < m_collisionObjects.size(); ++i) {
            btCollisionObject* o = m_collisionObjects[i];
            if (!m_forceUpdateAllAabbs && !o->isActive()) continue;
            UpdateAabb(o, reach);
        }
        tree_.setVelocityPrediction(kPrediction);
    }

    // Only the tree's own update reads the reach: a box that stays inside its tree box needs none.
    void Predict(const btCollisionObject* o, btScalar reach) {
        btScalar prediction = kPrediction;
        if (const btRigidBody* body = btRigidBody::upcast(o)) {
            const btBroadphaseProxy* proxy = o->getBroadphaseHandle();
            const btVector3 half = (proxy->m_aabbMax - proxy->m_aabbMin) * btScalar(0.5);
            const btVector3 ahead = body->getLinearVelocity().absolute() * reach;
            for (int k = 0; k < 3; ++k)
                if (half[k] > btScalar(0) && ahead[k] > half[k] * prediction)
                    prediction = ahead[k] / half[k];
        }
        tree_.setVelocityPrediction(prediction);
    }

    // Bullet's updateSingleAabb (an altered copy: see BulletNotice.txt), to the same tree, stage
    // lists and pairs. Most boxes stay inside their tree box from one step to the next, and the
    // tree's update then only moves the body to the current stage's list: that is done here,
    // without the two calls around it.
    void UpdateAabb(btCollisionObject* o, btScalar reach) {
        const btCollisionShape* shape = o->getCollisionShape();
        btVector3 lo, hi;
        shape->getAabb(o->getWorldTransform(), lo, hi);
        const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold,
                                  gContactBreakingThreshold);
        lo -= threshold;
        hi += threshold;
        if (getDispatchInfo().m_useContinuous &&
            o->getInternalType() == btCollisionObject::CO_RIGID_BODY &&
            !o->isStaticOrKinematicObject()) {
            btVector3 lo2, hi2;
            shape->getAabb(o->getInterpolationWorldTransform(), lo2, hi2);
            lo2 -= threshold;
            hi2 += threshold;
            lo.setMin(lo2);
            hi.setMax(hi2);
        }
        // A body grown past all reason is Bullet's to switch off.
        if (plainAabbUpdates_ || !(o->isStaticObject() || (hi - lo).length2() < btScalar(1e12))) {
            Predict(o, reach);
            updateSingleAabb(o);
            return;
        }
        auto* proxy = static_cast<btDbvtProxy*>(o->getBroadphaseHandle());
        if (proxy->stage == btDbvtBroadphase::STAGECOUNT ||
            !proxy->leaf->volume.Contain(btDbvtVolume::FromMM(lo, hi))) {
            Predict(o, reach);
            tree_.setAabb(proxy, lo, hi, m_dispatcher1);
            return;
        }
        ++tree_.m_updates_call;
        btDbvtProxy*& from = tree_.m_stageRoots[proxy->stage];
        if (proxy->links[0])
            proxy->links[0]->links[1] = proxy->links[1];
        else
            from = proxy->links[1];
        if (proxy->links[1]) proxy->links[1]->links[0] = proxy->links[0];
        proxy->m_aabbMin = lo;
        proxy->m_aabbMax = hi;
        proxy->stage = tree_.m_stageCurrent;
        btDbvtProxy*& to = tree_.m_stageRoots[tree_.m_stageCurrent];
        proxy->links[0] = nullptr;
        proxy->links[1] = to;
        if (to) to->links[0] = proxy;
        to = proxy;
    }

    // Bullet's own pass predicts every awake body's next pose again only to learn whether it
    // moves far enough for a swept test. The step has already predicted that pose, from the same
    // velocities over the same time, into the interpolation transform: only a body past its
    // threshold goes through Bullet's pass, in the same order, so the contacts it makes are the
    // same ones.
    void createPredictiveContacts(btScalar timeStep) override {
        releasePredictiveContacts();
        const bool continuous = getDispatchInfo().m_useContinuous;
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* body = m_nonStaticRigidBodies[i];
            body->setHitFraction(1.0f);
            const btScalar threshold = body->getCcdSquareMotionThreshold();
            if (!continuous || threshold == btScalar(0) || !body->isActive() ||
                body->isStaticOrKinematicObject())
                continue;
            const btVector3 motion = body->getInterpolationWorldTransform().getOrigin() -
                                     body->getWorldTransform().getOrigin();
            if (threshold < motion.length2())
                createPredictiveContactsInternal(&m_nonStaticRigidBodies[i], 1, timeStep);
        }
    }

private:
    static constexpr btScalar kStepsAhead = btScalar(4);
    btDbvtBroadphase& tree_;
    bool plainAabbUpdates_ = false;
};

class PhysicsWorldImpl;
struct BodyImpl;

// Feeds a kinematic body the pose its object wants; Bullet derives the body's velocity from the
// difference to its current pose at each step.
class TargetMotionState : public btMotionState {
public:
    btTransform target = btTransform::getIdentity();
    void getWorldTransform(btTransform& t) const override { t = target; }
    void setWorldTransform(const btTransform&) override {}
};

struct ColliderImpl {
    Collider* owner = nullptr;
    PhysicsWorldImpl* world = nullptr;
    std::uint32_t id = 0;  // never reused: keys of contact pairs and ignore pairs

    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btTriangleIndexVertexArray> meshArray;
    std::vector<btScalar> meshVerts;
    std::vector<int> meshIndices;
    btCollisionObject object;  // used while static (no attached body)

    BodyImpl* body = nullptr;  // attached body, or null
    bool active = false;       // enabled and object active: part of the world (static or in a body)
    bool staticInWorld = false;

    ColliderShapeDesc applied;
    Vector3 appliedScale{1, 1, 1};
    std::size_t appliedVertCount = 0;
    std::size_t appliedTriCount = 0;
    std::uint32_t version = ~0u;
    std::uintptr_t chainHash = 0;
    int layer = -1;
    bool trigger = false;
    bool reattach = false;  // a body appeared above it: look for the nearest body again
    bool refresh = false;   // pairs must be found anew (ignore set changed)
    std::vector<ColliderImpl*> ignoredWith;  // partners in the world's ignore set
    // Which of the engine's own shapes it is, found once: the step compares their fields
    // every step, without a virtual call.
    enum class Kind : std::uint8_t { Other, Box, Sphere, Capsule };
    Kind kind = Kind::Other;

    // Switched off and out of the library: nothing to follow until it is switched on.
    bool OffAndOut() const { return !active && !body && !staticInWorld && !owner->Enabled(); }
};

struct BodyImpl {
    BodyImpl(RigidBody* o, PhysicsWorldImpl* w);
    RigidBody* owner;
    PhysicsWorldImpl* world;
    std::uint64_t serial = 0;  // registration order: ties in the write-back order
    btCompoundShape compound{false, 1};
    TargetMotionState motion;
    btRigidBody body;
    std::vector<ColliderImpl*> colliders;  // attached and active, by id

    RigidBodyDef applied;
    bool appliedOnce = false;
    bool defPending = false;  // parked since the fields were last compared
    float dampingStep = 0.0f;
    btVector3 localInertia{1, 1, 1};
    bool inWorld = false;  // object active: the body takes part (simulated or parked)
    // In Bullet's world. A kinematic body without colliders that no joint needs is parked outside
    // it: an animated bone of a living fighter costs a pose copy instead of broadphase updates.
    bool inBullet = false;
    bool jointNeeded = false;
    bool needsReadd = false;
    bool compoundDirty = true;  // the set of colliders or a shape changed
    bool childPoseDirty = false;
    bool shapeResized = false;  // a collider's shape kept its address but changed its size
    bool setChanged = false;  // colliders came or went: pairs must be found anew
    bool refresh = false;     // the same for an ignore-set change
    std::uint32_t version = ~0u;
    int layer = -1;
    int depth = 0;
    btTransform beforeStep;
    // A lone collider off the body's origin whose shape serves directly: Bullet's body sits at
    // the shape, this far from the object. Only where the pivot cannot show (kinematic, or no
    // rotation), so the centre of mass stays the object's origin in everything observable.
    bool offset = false;
    // The offset does not turn (a collider on the body's own object, off its origin): products
    // with it are shifts.
    bool shiftOnly = false;
    btTransform shapeOffset = btTransform::getIdentity();
    btTransform shapeOffsetInverse = btTransform::getIdentity();
    // Added to a shifted kinematic body's velocity: the difference between its origin's motion
    // and its shape's over the last step.
    btVector3 velocityShift{0, 0, 0};

    btTransform ToBullet(const btTransform& objectPose) const {
        if (!offset) return objectPose;
        return shiftOnly ? ShiftedPose(objectPose, shapeOffset.getOrigin())
                         : objectPose * shapeOffset;
    }
    btTransform ToObject(const btTransform& bulletPose) const {
        if (!offset) return bulletPose;
        return shiftOnly ? ShiftedPose(bulletPose, shapeOffsetInverse.getOrigin())
                         : bulletPose * shapeOffsetInverse;
    }
    // ToObject(bulletPose).getOrigin(), which the product's basis does not reach.
    btVector3 ObjectOrigin(const btTransform& bulletPose) const {
        return offset ? bulletPose(shapeOffsetInverse.getOrigin()) : bulletPose.getOrigin();
    }
    bool PivotHidden() const;
    // Kinematic, without colliders and needed by no joint: kept outside the library, where it
    // costs a check a step (an animated bone of a living fighter).
    bool Parked() const {
        return inWorld && !inBullet && owner->isKinematic && colliders.empty() && !jointNeeded &&
               !compoundDirty && !childPoseDirty && !shapeResized;
    }

    // Applies what was written to the owner's fields since the last time (everything when
    // forced).
    void ApplyDef(bool force);
    bool DefApplied() const;
    void ApplyChangedDef(bool force);
    // The step the damping is worked out for.
    float DampingStep() const;
    void ApplyMassAndKind(bool kindChanged);
    void ApplyConstraints();
    void ApplyDamping();
    btVector3 ComputeInertia(float mass) const;
    void Teleport(Vector3 p, Quaternion q);
};

struct JointImpl {
    Joint* owner = nullptr;
    Ref<RigidBody> own;  // the body on the joint's object, looked up once
    std::unique_ptr<btTypedConstraint> constraint;
    BodyImpl* a = nullptr;
    BodyImpl* b = nullptr;  // null: anchored to the world
    bool inWorld = false;
    bool broken = false;
    // What this step's sync found: the bodies' records, whether a connected body is set, and
    // whether the joint is enabled on an active object.
    BodyImpl* seenA = nullptr;
    BodyImpl* seenB = nullptr;
    bool seenConnected = false;
    bool seenOn = false;
    bool idle = false;
};

// The ignore set holds both orders of a pair's ids.
inline std::uint64_t PairKey(std::uint32_t a, std::uint32_t b) {
    if (a > b) std::swap(a, b);
    return (static_cast<std::uint64_t>(a) << 32) | b;
}

class LayerFilter : public btOverlapFilterCallback {
public:
    explicit LayerFilter(const PhysicsWorldImpl& w) : world_(w) {}
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;

private:
    const PhysicsWorldImpl& world_;
};

struct ContactRecord {
    std::uint64_t key;
    ColliderImpl* a;  // lower id
    ColliderImpl* b;
    btVector3 point;
    btVector3 normal;  // from b towards a
};

class PhysicsWorldImpl {
public:
    PhysicsWorldImpl(Scene& scene, PhysicsWorld& owner);
    ~PhysicsWorldImpl();

    BodyImpl* AddBody(RigidBody* rb);
    void RemoveBody(BodyImpl* b);
    ColliderImpl* AddCollider(Collider* c);
    void RemoveCollider(ColliderImpl* c);
    JointImpl* AddJoint(Joint* j);
    void RemoveJoint(JointImpl* j);

    void SetIgnore(ColliderImpl* a, ColliderImpl* b, bool ignore);
    bool IsIgnored(std::uint32_t a, std::uint32_t b) const {
        return ignored_.count(PairKey(a, b)) > 0;
    }
    bool ObjectsIgnored(const btCollisionObject* o0, const btCollisionObject* o1) const;

    void Step(float step);
    bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance,
                 std::uint32_t mask) const;

    btDiscreteDynamicsWorld& World() { return world_; }
    Vector3 gravity{0, -9.81f, 0};
    void SetGravity(Vector3 g);
    int BodiesInWorld() const;
    int CollidersInWorld() const;
    int TouchingPairs() const { return static_cast<int>(contacts_.size()); }
    float StepLength() const { return lastStep_; }
    void WakeTouching(const btCollisionObject* obj);
    void MarkRefresh(ColliderImpl& c);

    Scene& scene;
    PhysicsWorld& owner;

private:
    void SyncBodies();
    void SyncCollider(ColliderImpl& c);
    bool ColliderQuiet(ColliderImpl& c) const;
    void SyncBodyShapeAndPose(BodyImpl& b);
    void SyncJoints();
    void BuildJoint(JointImpl& j);
    void RemoveFromBullet(BodyImpl& b);
    void AddToBullet(BodyImpl& b);
    void MarkJointNeeds();
    void DetachCollider(ColliderImpl& c);
    void RebuildShape(ColliderImpl& c, const ColliderShapeDesc& d, Vector3 scale);
    bool ResizeInPlace(ColliderImpl& c, const ColliderShapeDesc& d, Vector3 scale);
    void ApplyShapeMetrics(BodyImpl& b);
    void AddStatic(ColliderImpl& c);
    void AttachToBody(ColliderImpl& c, BodyImpl& b);
    void ClearCompound(BodyImpl& b);
    void BreakJointsOf(const BodyImpl& b);
    void SetShapeOffset(BodyImpl& b, bool on, const btTransform& offset);
    void Refresh(btCollisionObject& o);
    btTransform ChildTransform(const BodyImpl& b, const ColliderImpl& c) const;
    btTransform StaticTransform(const ColliderImpl& c) const;
    BodyImpl* FindBody(const ColliderImpl& c) const;
    void WriteBack();
    void CollectContacts();
    void DispatchContacts();
    void DeliverSide(const ColliderImpl& self, const ColliderImpl& other, bool first,
                     const btVector3& point, const btVector3& normal);
    ColliderImpl* Resolve(const btCollisionObject* o, int index) const;

    // Bullet's pools are made whole at the start (every element linked into the free list, so
    // every page of them is touched): 4096 contact manifolds and 4096 pair algorithms are over
    // 4 MB resident. A fight on the level peaks near 120 manifolds and 150 pairs; 1024 of each
    // leaves room, and past it Bullet takes them from the heap as before.
    static btDefaultCollisionConstructionInfo PoolSizes() {
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = 1024;
        info.m_defaultMaxCollisionAlgorithmPoolSize = 1024;
        return info;
    }
    btDefaultCollisionConfiguration config_{PoolSizes()};
    btCollisionDispatcher dispatcher_{&config_};
    btDbvtBroadphase broadphase_;
    ContactSolver solver_;
    DynamicsWorld world_{&dispatcher_, &broadphase_, &solver_, &config_};
    LayerFilter filter_{*this};

    std::vector<std::unique_ptr<BodyImpl>> bodies_;
    std::vector<std::unique_ptr<ColliderImpl>> colliders_;
    std::vector<std::unique_ptr<JointImpl>> joints_;
    std::unordered_set<std::uint64_t> ignored_;
    std::vector<Collider*> scratchColliders_;
    std::vector<BodyImpl*> writeOrder_;
    bool writeOrderDirty_ = true;
    std::vector<ContactRecord> contacts_;
    std::vector<std::uint64_t> previousKeys_;
    std::vector<BodyImpl*> written_;
    std::uint32_t nextId_ = 1;
    std::uint64_t nextSerial_ = 1;
    std::uint32_t layerVersionSeen_ = 0;
    std::uint64_t layoutSeen_ = 0;  // the scene's layout stamp at the last step
    bool layoutChanged_ = true;     // since the step before this one
    float lastStep_ = 0.0f;
    bool dispatching_ = false;
};

}  // namespace engine::detail
