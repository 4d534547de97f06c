// The pair routine is an altered copy of Bullet's btCompoundCollisionAlgorithm.
// Bullet's notice, which goes with it, is in BulletNotice.txt beside this file.

#include "engine/physics/CompoundCollision.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace engine::detail {

namespace {

// The compound's box around all its children, in its own frame, which the shape keeps current
// whenever a child comes, goes or moves (Bullet's own box for the broadphase is made from it).
struct LocalBox : btCompoundShape {
    static constexpr btVector3 btCompoundShape::*kMin = &LocalBox::m_localAabbMin;
    static constexpr btVector3 btCompoundShape::*kMax = &LocalBox::m_localAabbMax;
};

// A box holding every child's world box, however the rounding of the child's pose and box
// falls: the compound's own box in the world, grown by far more than those few roundings.
void OuterBox(const btCompoundShape& compound, const btTransform& world, btScalar grow,
              btVector3& lo, btVector3& hi) {
    const btVector3& localMin = compound.*LocalBox::kMin;
    const btVector3& localMax = compound.*LocalBox::kMax;
    const btVector3 centre = world((localMin + localMax) * btScalar(0.5));
    const btScalar margin = compound.getMargin();
    const btVector3 half =
        (localMax - localMin) * btScalar(0.5) + btVector3(margin, margin, margin);
    const btMatrix3x3& m = world.getBasis();
    btVector3 extent;
    for (int i = 0; i < 3; ++i)
        extent[i] = std::fabs(m[i][0]) * half[0] + std::fabs(m[i][1]) * half[1] +
                    std::fabs(m[i][2]) * half[2];
    const btScalar size = std::max({std::fabs(centre[0]), std::fabs(centre[1]),
                                    std::fabs(centre[2]), extent[0], extent[1], extent[2]});
    const btScalar pad = grow + btScalar(1e-5) * (btScalar(1) + size);
    extent += btVector3(pad, pad, pad);
    lo = centre - extent;
    hi = centre + extent;
}

}  // namespace

CompoundCollisionAlgorithm::CompoundCollisionAlgorithm(
    const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
    const btCollisionObjectWrapper* body1, bool swapped)
    : btActivatingCollisionAlgorithm(ci, body0, body1),
      sharedManifold_(ci.m_manifold),
      swapped_(swapped) {
    const btCollisionObjectWrapper* compoundWrap = swapped_ ? body1 : body0;
    revision_ =
        static_cast<const btCompoundShape*>(compoundWrap->getCollisionShape())->getUpdateRevision();
    MakeChildren(body0, body1);
}

CompoundCollisionAlgorithm::~CompoundCollisionAlgorithm() { RemoveChildren(); }

void CompoundCollisionAlgorithm::FreeChild(int i) {
    children_[i]->~btCollisionAlgorithm();
    m_dispatcher->freeCollisionAlgorithm(children_[i]);
    children_[i] = nullptr;
}

void CompoundCollisionAlgorithm::RemoveChildren() {
    for (int i = 0; i < count_; ++i)
        if (children_[i]) FreeChild(i);
}

void CompoundCollisionAlgorithm::MakeChildren(const btCollisionObjectWrapper* body0,
                                              const btCollisionObjectWrapper* body1) {
    const btCollisionObjectWrapper* compoundWrap = swapped_ ? body1 : body0;
    const btCollisionObjectWrapper* otherWrap = swapped_ ? body0 : body1;
    const auto* compound = static_cast<const btCompoundShape*>(compoundWrap->getCollisionShape());
    const int n = compound->getNumChildShapes();
    if (n <= kInline) {
        children_ = inlineChildren_;
        apart_ = inlineApart_;
    } else {
        moreChildren_.resize(n);
        moreApart_.resize(n);
        children_ = &moreChildren_[0];
        apart_ = &moreApart_[0];
    }
    count_ = n;
    for (int i = 0; i < n; ++i) {
        // The pose is not the child's, as in Bullet: a routine only reads it when it runs.
        btCollisionObjectWrapper childWrap(compoundWrap, compound->getChildShape(i),
                                           compoundWrap->getCollisionObject(),
                                           compoundWrap->getWorldTransform(), -1, i);
        children_[i] = m_dispatcher->findAlgorithm(&childWrap, otherWrap, sharedManifold_,
                                                   BT_CONTACT_POINT_ALGORITHMS);
    }
}

void CompoundCollisionAlgorithm::getAllContactManifolds(btManifoldArray& manifoldArray) {
    for (int i = 0; i < count_; ++i)
        if (children_[i]) children_[i]->getAllContactManifolds(manifoldArray);
}

void CompoundCollisionAlgorithm::processCollision(const btCollisionObjectWrapper* body0,
                                                  const btCollisionObjectWrapper* body1,
                                                  const btDispatcherInfo& dispatchInfo,
                                                  btManifoldResult* resultOut) {
    const btCollisionObjectWrapper* compoundWrap = swapped_ ? body1 : body0;
    const btCollisionObjectWrapper* otherWrap = swapped_ ? body0 : body1;
    const auto* compound = static_cast<const btCompoundShape*>(compoundWrap->getCollisionShape());
    if (compound->getUpdateRevision() != revision_) {
        RemoveChildren();
        MakeChildren(body0, body1);
        revision_ = compound->getUpdateRevision();
    }
    const int n = count_;
    if (n == 0) return;

    // The contacts already held are brought up to the bodies' poses before any child adds to
    // them, as Bullet does: which point a new one replaces depends on it. The list is shared by
    // every compound pair, so that none allocates its own; nothing here runs another pair.
    static btManifoldArray manifolds;
    for (int i = 0; i < n; ++i) {
        if (!children_[i]) continue;
        manifolds.resize(0);
        children_[i]->getAllContactManifolds(manifolds);
        for (int m = 0; m < manifolds.size(); ++m) {
            if (manifolds[m]->getNumContacts()) {
                resultOut->setPersistentManifold(manifolds[m]);
                resultOut->refreshContactPoints();
                resultOut->setPersistentManifold(nullptr);
            }
        }
    }
    manifolds.resize(0);

    const btScalar threshold = resultOut->m_closestPointDistanceThreshold;
    const btTransform& compoundWorld = compoundWrap->getWorldTransform();
    btVector3 otherMin, otherMax;
    otherWrap->getCollisionShape()->getAabb(otherWrap->getWorldTransform(), otherMin, otherMax);
    btVector3 outerMin, outerMax;
    OuterBox(*compound, compoundWorld, std::max(threshold, btScalar(0)), outerMin, outerMax);
    const bool allApart = !TestAabbAgainstAabb2(outerMin, outerMax, otherMin, otherMax);
    const btVector3 grow(threshold, threshold, threshold);

    for (int i = 0; i < n; ++i) {
        apart_[i] = 1;
        if (allApart) continue;
        const btCollisionShape* childShape = compound->getChildShape(i);
        const btTransform& childTrans = compound->getChildTransform(i);
        const btTransform childWorld = compoundWorld * childTrans;
        btVector3 childMin, childMax;
        childShape->getAabb(childWorld, childMin, childMax);
        // Whether the child's routine stays: Bullet's second look, without the query's reach.
        apart_[i] = TestAabbAgainstAabb2(childMin, childMax, otherMin, otherMax) ? 0 : 1;
        if (gCompoundChildShapePairCallback &&
            !gCompoundChildShapePairCallback(otherWrap->getCollisionShape(), childShape))
            continue;
        if (threshold != btScalar(0)) {
            if (!TestAabbAgainstAabb2(childMin - grow, childMax + grow, otherMin, otherMax))
                continue;
        } else if (apart_[i]) {
            continue;
        }

        btTransform preTransform = childTrans;
        if (compoundWrap->m_preTransform) preTransform = preTransform * *compoundWrap->m_preTransform;
        btCollisionObjectWrapper childWrap(compoundWrap, childShape,
                                           compoundWrap->getCollisionObject(), childWorld,
                                           preTransform, -1, i);
        btCollisionAlgorithm* algo;
        const bool temporary = threshold > btScalar(0);
        if (temporary) {
            algo = m_dispatcher->findAlgorithm(&childWrap, otherWrap, nullptr,
                                               BT_CLOSEST_POINT_ALGORITHMS);
        } else {
            if (!children_[i])
                children_[i] = m_dispatcher->findAlgorithm(&childWrap, otherWrap, sharedManifold_,
                                                           BT_CONTACT_POINT_ALGORITHMS);
            algo = children_[i];
        }
        // The result names the child as the contact's part, on whichever side the compound is.
        const btCollisionObjectWrapper* saved;
        const bool first = resultOut->getBody0Internal() == compoundWrap->getCollisionObject();
        if (first) {
            saved = resultOut->getBody0Wrap();
            resultOut->setBody0Wrap(&childWrap);
            resultOut->setShapeIdentifiersA(-1, i);
        } else {
            saved = resultOut->getBody1Wrap();
            resultOut->setBody1Wrap(&childWrap);
            resultOut->setShapeIdentifiersB(-1, i);
        }
        algo->processCollision(&childWrap, otherWrap, dispatchInfo, resultOut);
        if (first)
            resultOut->setBody0Wrap(saved);
        else
            resultOut->setBody1Wrap(saved);
        if (temporary) {
            algo->~btCollisionAlgorithm();
            m_dispatcher->freeCollisionAlgorithm(algo);
        }
    }

    // Routines of children whose box no longer meets the other's go, after all have run.
    for (int i = 0; i < n; ++i)
        if (children_[i] && apart_[i]) FreeChild(i);
}

btCollisionAlgorithm* CompoundCollisionAlgorithm::CreateFunc::CreateCollisionAlgorithm(
    btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
    const btCollisionObjectWrapper* body1) {
    const btCollisionObjectWrapper* compoundWrap = m_swapped ? body1 : body0;
    const auto* compound = static_cast<const btCompoundShape*>(compoundWrap->getCollisionShape());
    if (compound->getDynamicAabbTree() && bullet)
        return bullet->CreateCollisionAlgorithm(ci, body0, body1);
    void* memory = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(CompoundCollisionAlgorithm));
    return new (memory) CompoundCollisionAlgorithm(ci, body0, body1, m_swapped);
}

void RegisterCompound(btCollisionDispatcher& dispatcher) {
    static CompoundCollisionAlgorithm::CreateFunc straight[MAX_BROADPHASE_COLLISION_TYPES];
    static CompoundCollisionAlgorithm::CreateFunc swapped[MAX_BROADPHASE_COLLISION_TYPES];
    btCollisionConfiguration* config = dispatcher.getCollisionConfiguration();
    for (int other = 0; other < MAX_BROADPHASE_COLLISION_TYPES; ++other) {
        // Every pair with a compound in it is a compound pair to Bullet; a pair of compounds is
        // taken once, with the first as the compound, as Bullet takes it.
        straight[other].bullet =
            config->getCollisionAlgorithmCreateFunc(COMPOUND_SHAPE_PROXYTYPE, other);
        dispatcher.registerCollisionCreateFunc(COMPOUND_SHAPE_PROXYTYPE, other, &straight[other]);
        if (other == COMPOUND_SHAPE_PROXYTYPE) continue;
        swapped[other].m_swapped = true;
        swapped[other].bullet =
            config->getCollisionAlgorithmCreateFunc(other, COMPOUND_SHAPE_PROXYTYPE);
        dispatcher.registerCollisionCreateFunc(other, COMPOUND_SHAPE_PROXYTYPE, &swapped[other]);
    }
}

}  // namespace engine::detail
