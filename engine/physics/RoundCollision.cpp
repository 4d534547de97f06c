/*
 * Finds at most one contact for a pair of spheres, capsules and boxes and hands it to Bullet's
 * manifold. A pair with a box is solved in the box's own frame; the others become two segments
 * with radii, solved by their closest points. Both paths give a unit world normal from the second
 * shape toward the first, a point on the second shape and a signed distance. Bullet gets here
 * through the factory that RegisterRoundPairs installs, whose algorithms run the test in
 * processCollision.
 */
#include "engine/physics/RoundCollision.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/CapsuleBoxCollision.h"

namespace engine::detail {

namespace {

// A shape's core segment (a point for a sphere) and the radius around it, in world space.
struct Rounded {
    btVector3 a;
    btVector3 b;
    btScalar radius;
};

// Whatever is not a sphere is cast to a capsule unchecked, so boxes must be ruled out before the
// call.
Rounded RoundedOf(const btConvexShape& shape, const btTransform& t) {
    if (shape.getShapeType() == SPHERE_SHAPE_PROXYTYPE) {
        const auto& s = static_cast<const btSphereShape&>(shape);
        return {t.getOrigin(), t.getOrigin(), s.getRadius()};
    }
    const auto& c = static_cast<const btCapsuleShape&>(shape);
    // With up axis 1 and half height 0.5 the ends are t * (0, 0.5, 0) and t * (0, -0.5, 0); the
    // round caps lie beyond them, covered by the radius.
    btVector3 tip(0, 0, 0);
    tip[c.getUpAxis()] = c.getHalfHeight();
    return {t * tip, t * -tip, c.getRadius()};
}

// Any unit vector across `axis` (or up, when there is no axis).
btVector3 Across(const btVector3& axis) {
    if (axis.length2() < btScalar(1e-12)) return {0, 1, 0};
    const btVector3 n = axis.normalized();
    // The helper must not be nearly parallel to n, or the cross product would vanish. When |n.y|
    // is 0.9 or more, |n.x| is at most about 0.44, so the x axis is a good second choice.
    btVector3 other = std::fabs(n.y()) < btScalar(0.9) ? btVector3(0, 1, 0) : btVector3(1, 0, 0);
    return n.cross(other).normalized();
}

// The sphere's centre against the solid box, in the box's frame: the closest point of the box,
// or, with the centre inside it, the face it is nearest to.
RoundContact SphereBox(const btSphereShape& sphere, const btTransform& ts, const btBoxShape& box,
                       const btTransform& tb) {
    const btVector3 h = box.getHalfExtentsWithMargin();
    // In this frame the box is axis-aligned, so clamping each coordinate gives its closest point.
    const btVector3 c = tb.invXform(ts.getOrigin());
    const btVector3 q(std::clamp(c.x(), -h.x(), h.x()), std::clamp(c.y(), -h.y(), h.y()),
                      std::clamp(c.z(), -h.z(), h.z()));
    const btVector3 d = c - q;
    const btScalar length = d.length();
    btVector3 normal;
    btVector3 onBox = q;
    btScalar distance;
    // Outside the box. At a length near zero the division would give no usable direction, so the
    // centre then counts as inside.
    if (length > btScalar(1e-6)) {
        normal = d / length;
        distance = length - sphere.getRadius();
    } else {
        int axis = 0;
        // Looks for the face with the least depth. For h = (1, 1, 1) and c = (0.2, -0.7, 0) the
        // depths are 0.8, 0.3 and 1, so axis 1 wins with normal (0, -1, 0) and point (0.2, -1, 0).
        // On a tie the lower axis stays.
        btScalar least = h[0] - std::fabs(c[0]);
        for (int i = 1; i < 3; ++i) {
            const btScalar inside = h[i] - std::fabs(c[i]);
            if (inside < least) {
                least = inside;
                axis = i;
            }
        }
        normal = btVector3(0, 0, 0);
        normal[axis] = c[axis] >= 0 ? btScalar(1) : btScalar(-1);
        onBox = c;
        onBox[axis] = normal[axis] * h[axis];
        // The centre has to travel `least` to reach the face and the sphere a radius more: 0.3
        // deep with radius 0.5 gives -0.8.
        distance = -least - sphere.getRadius();
    }
    // The normal is only rotated; the point takes the box's translation too.
    return {tb.getBasis() * normal, tb * onBox, distance};
}

}  // namespace

// `out` is written only when the result is true. A positive distance up to `threshold` still
// counts as a contact.
bool RoundContacts(const btConvexShape& a, const btTransform& ta, const btConvexShape& b,
                   const btTransform& tb, btScalar threshold, RoundContact& out) {
    const int typeA = a.getShapeType();
    const int typeB = b.getShapeType();
    // The partner of a box is cast to a sphere unchecked, so box-box and box-capsule must not come
    // here.
    if (typeA == BOX_SHAPE_PROXYTYPE || typeB == BOX_SHAPE_PROXYTYPE) {
        const bool boxFirst = typeA == BOX_SHAPE_PROXYTYPE;
        const RoundContact c =
            boxFirst ? SphereBox(static_cast<const btSphereShape&>(b), tb,
                                 static_cast<const btBoxShape&>(a), ta)
                     : SphereBox(static_cast<const btSphereShape&>(a), ta,
                                 static_cast<const btBoxShape&>(b), tb);
        if (c.distance > threshold) return false;
        // With the box first, the second shape is the sphere: its point and its outward normal.
        out = boxFirst ? RoundContact{-c.normalOnB, tb.getOrigin() - c.normalOnB *
                                                        static_cast<const btSphereShape&>(b).getRadius(),
                                      c.distance}
                       : c;
        return true;
    }
    const Rounded p = RoundedOf(a, ta);
    const Rounded q = RoundedOf(b, tb);
    btVector3 onP;
    btVector3 onQ;
    ClosestSegmentSegment(p.a, p.b, q.a, q.b, onP, onQ);
    const btVector3 d = onP - onQ;
    const btScalar length = d.length();
    // Core segments 1.0 apart with radii 0.3 and 0.4 leave a gap of 0.3.
    const btScalar distance = length - p.radius - q.radius;
    if (distance > threshold) return false;
    // Segments that cross or touch give no direction: push apart across them.
    btVector3 normal;
    if (length > btScalar(1e-6)) {
        normal = d / length;
    } else {
        // Crossing segments are pushed along the normal common to both. Parallel ones, or a point
        // on a segment, have no such normal and use any direction across the one with length; two
        // coincident points end up with straight up.
        const btVector3 qAxis = q.b - q.a;
        const btVector3 pAxis = p.b - p.a;
        const btVector3 both = qAxis.cross(pAxis);
        normal = both.length2() > btScalar(1e-12) ? both.normalized()
                                                  : Across(qAxis.length2() > 0 ? qAxis : pAxis);
    }
    out = {normal, onQ + normal * q.radius, distance};
    return true;
}

RoundCollisionAlgorithm::RoundCollisionAlgorithm(btPersistentManifold* manifold,
                                                 const btCollisionAlgorithmConstructionInfo& ci,
                                                 const btCollisionObjectWrapper* body0,
                                                 const btCollisionObjectWrapper* body1)
    : ManifoldAlgorithm(manifold, ci, body0, body1, body0->getCollisionObject(),
                        body1->getCollisionObject()) {}

void RoundCollisionAlgorithm::processCollision(const btCollisionObjectWrapper* body0,
                                               const btCollisionObjectWrapper* body1,
                                               const btDispatcherInfo&,
                                               btManifoldResult* resultOut) {
    if (!manifold_) return;
    resultOut->setPersistentManifold(manifold_);
    RoundContact c;
    // Normal and point are the second body's, as the manifold (made in this order) wants them.
    if (RoundContacts(*static_cast<const btConvexShape*>(body0->getCollisionShape()),
                      body0->getWorldTransform(),
                      *static_cast<const btConvexShape*>(body1->getCollisionShape()),
                      body1->getWorldTransform(), manifold_->getContactBreakingThreshold(), c))
        AddContact(*resultOut, c.normalOnB, c.pointOnB, c.distance);
    // Runs even when no contact was added, so that old points which have drifted apart are
    // dropped.
    if (ownManifold_) resultOut->refreshContactPoints();
}

btCollisionAlgorithm* RoundCollisionAlgorithm::CreateFunc::CreateCollisionAlgorithm(
    btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
    const btCollisionObjectWrapper* body1) {
    // The memory belongs to the dispatcher and goes back to it, so the object must not be released
    // with a plain delete.
    void* memory = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(RoundCollisionAlgorithm));
    return new (memory) RoundCollisionAlgorithm(ci.m_manifold, ci, body0, body1);
}

void RegisterRoundPairs(btCollisionDispatcher& dispatcher) {
    // The dispatcher keeps the pointer, not a copy, so the factory must outlive it; being static,
    // one serves every pair.
    static RoundCollisionAlgorithm::CreateFunc create;
    dispatcher.registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE, &create);
    dispatcher.registerCollisionCreateFunc(CAPSULE_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, &create);
    dispatcher.registerCollisionCreateFunc(CAPSULE_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE, &create);
    dispatcher.registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &create);
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, &create);
}

}  // namespace engine::detail
