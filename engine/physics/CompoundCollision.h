#pragma once

// Contacts of a compound shape (a body with several colliders, or one collider off a body's
// origin that turns with it: a limp body's bones) with anything else. Bullet's own routine looks
// at each child twice, once to find its contacts and once more to see whether the child's
// routine can go: the child's world pose, the child's box and the other shape's box are each
// worked out again, and most children it looks at turn out to be apart from the other shape.
// This one gives the same contacts to the bit, made and dropped in the same order: a child that
// the compound's own box, a little grown, keeps apart from the other shape is known to be apart
// without its pose; the others have pose and boxes worked out once, as Bullet works them out,
// and the answer serves both of Bullet's looks. Compounds with their own tree of children go to
// Bullet's routines unchanged.

#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <btBulletCollisionCommon.h>

namespace engine::detail {

class CompoundCollisionAlgorithm : public btActivatingCollisionAlgorithm {
public:
    CompoundCollisionAlgorithm(const btCollisionAlgorithmConstructionInfo& ci,
                               const btCollisionObjectWrapper* body0,
                               const btCollisionObjectWrapper* body1, bool swapped);
    ~CompoundCollisionAlgorithm() override;

    void processCollision(const btCollisionObjectWrapper* body0,
                          const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& dispatchInfo,
                          btManifoldResult* resultOut) override;
    // Continuous collision is the world's own sweep, which asks no pair routine for a time.
    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                   btManifoldResult*) override {
        return btScalar(1);
    }
    void getAllContactManifolds(btManifoldArray& manifoldArray) override;

    struct CreateFunc : public btCollisionAlgorithmCreateFunc {
        // Bullet's own routine for the same pair, for compounds that keep a tree.
        btCollisionAlgorithmCreateFunc* bullet = nullptr;
        btCollisionAlgorithm* CreateCollisionAlgorithm(
            btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
            const btCollisionObjectWrapper* body1) override;
    };

private:
    void RemoveChildren();
    void MakeChildren(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1);
    void FreeChild(int i);

    // A routine per child, and whether this pass found the child's box apart from the other's.
    // A limp body's bone has one child: the first few live here, and only a compound of more
    // children than that takes them from the heap.
    static constexpr int kInline = 4;
    btCollisionAlgorithm* inlineChildren_[kInline] = {};
    unsigned char inlineApart_[kInline] = {};
    btAlignedObjectArray<btCollisionAlgorithm*> moreChildren_;
    btAlignedObjectArray<unsigned char> moreApart_;
    btCollisionAlgorithm** children_ = inlineChildren_;
    unsigned char* apart_ = inlineApart_;
    int count_ = 0;
    btPersistentManifold* sharedManifold_;
    int revision_;
    bool swapped_;  // body1 is the compound
};

// Compound against every other shape, in both orders, and compound against compound (as Bullet
// handles a pair of compounds without trees: the first one's children against the second whole).
void RegisterCompound(btCollisionDispatcher& dispatcher);

}  // namespace engine::detail
