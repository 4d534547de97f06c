#pragma once

// The part every exact pair routine of ours shares with Bullet's own convex routines: the contacts
// go to one persistent manifold, the one the dispatcher hands over (a compound's children share
// the compound's) or else one made here for the pair and released with the routine. No time of
// impact: continuous collision stays Bullet's.

#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <btBulletCollisionCommon.h>

namespace engine::detail {

// What btManifoldResult::addContactPoint does with a contact, to the bit, for less: a point that
// takes the place of one the manifold holds (a body resting or sliding on another, nearly every
// call) has its fields written where it stands, instead of a whole new point being built and
// copied over it. Anything out of the ordinary (contact callbacks, friction anchors, contact
// stiffness) goes through Bullet's own call.
void AddContact(btManifoldResult& result, const btVector3& normalOnB, const btVector3& pointOnB,
                btScalar depth);

class ManifoldAlgorithm : public btActivatingCollisionAlgorithm {
public:
    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                   btManifoldResult*) override {
        return btScalar(1);
    }
    void getAllContactManifolds(btManifoldArray& manifoldArray) override {
        if (manifold_ && ownManifold_) manifoldArray.push_back(manifold_);
    }

protected:
    // A manifold made here keeps `first` and `second` in that order (its normals are the second's).
    ManifoldAlgorithm(btPersistentManifold* manifold, const btCollisionAlgorithmConstructionInfo& ci,
                      const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                      const btCollisionObject* first, const btCollisionObject* second)
        : btActivatingCollisionAlgorithm(ci, body0, body1), manifold_(manifold) {
        if (!manifold_ && m_dispatcher->needsCollision(first, second)) {
            manifold_ = m_dispatcher->getNewManifold(first, second);
            ownManifold_ = true;
        }
    }
    ~ManifoldAlgorithm() override {
        if (ownManifold_ && manifold_) m_dispatcher->releaseManifold(manifold_);
    }

    btPersistentManifold* manifold_;
    bool ownManifold_ = false;
};

}  // namespace engine::detail
