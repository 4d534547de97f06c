#include "engine/physics/CapsuleBoxCollision.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine::detail {

// Ericson, Real-Time Collision Detection 5.1.9.
void ClosestSegmentSegment(const btVector3& p0, const btVector3& p1, const btVector3& q0,
                           const btVector3& q1, btVector3& onP, btVector3& onQ) {
    const btVector3 d1 = p1 - p0;
    const btVector3 d2 = q1 - q0;
    const btVector3 r = p0 - q0;
    const btScalar a = d1.length2();
    const btScalar e = d2.length2();
    const btScalar f = d2.dot(r);
    btScalar s = 0;
    btScalar t = 0;
    const btScalar tiny = btScalar(1e-12);
    if (a <= tiny && e <= tiny) {
        onP = p0;
        onQ = q0;
        return;
    }
    if (a <= tiny) {
        t = std::clamp(f / e, btScalar(0), btScalar(1));
    } else {
        const btScalar c = d1.dot(r);
        if (e <= tiny) {
            s = std::clamp(-c / a, btScalar(0), btScalar(1));
        } else {
            const btScalar b = d1.dot(d2);
            const btScalar denom = a * e - b * b;
            s = denom > tiny ? std::clamp((b * f - c * e) / denom, btScalar(0), btScalar(1)) : 0;
            t = (b * s + f) / e;
            if (t < 0) {
                t = 0;
                s = std::clamp(-c / a, btScalar(0), btScalar(1));
            } else if (t > 1) {
                t = 1;
                s = std::clamp((b - c) / a, btScalar(0), btScalar(1));
            }
        }
    }
    onP = p0 + d1 * s;
    onQ = q0 + d2 * t;
}

namespace {

// Below this squared distance (1e-5 m) the segment counts as touching the box, and the contact
// comes from the axis of least penetration, where a normal from the closest points would be
// noise.
constexpr btScalar kTouching2 = btScalar(1e-10);
// An edge axis must beat the best face axis by this fraction before it is taken: near ties go to
// the face, whose two points hold a resting capsule steady.
constexpr btScalar kFacePreference = btScalar(0.95);

btVector3 ClampToBox(const btVector3& p, const btVector3& h) {
    return {std::clamp(p.x(), -h.x(), h.x()), std::clamp(p.y(), -h.y(), h.y()),
            std::clamp(p.z(), -h.z(), h.z())};
}

struct SegmentBoxClosest {
    btScalar t = 0;
    btVector3 onSegment{0, 0, 0};
    btVector3 onBox{0, 0, 0};
    btScalar distance2 = std::numeric_limits<btScalar>::infinity();
};

// The squared distance from A + tD to the box is convex in t and, between the t where the segment
// crosses a face plane, a quadratic over the axes on which it lies outside: its minimum in each
// piece is exact.
SegmentBoxClosest ClosestSegmentBox(const btVector3& a, const btVector3& d, const btVector3& h) {
    btScalar cuts[8];
    int n = 0;
    cuts[n++] = 0;
    for (int i = 0; i < 3; ++i) {
        if (d[i] == 0) continue;
        for (btScalar plane : {-h[i], h[i]}) {
            const btScalar t = (plane - a[i]) / d[i];
            if (t > 0 && t < 1) cuts[n++] = t;
        }
    }
    cuts[n++] = 1;
    // At most eight: an insertion sort, which also spares std::sort's unrolled paths a false
    // out-of-bounds warning on so small an array.
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && cuts[j] < cuts[j - 1]; --j) std::swap(cuts[j], cuts[j - 1]);

    SegmentBoxClosest best;
    auto consider = [&](btScalar t) {
        const btVector3 p = a + d * t;
        const btVector3 q = ClampToBox(p, h);
        const btScalar d2 = (p - q).length2();
        if (d2 < best.distance2) best = {t, p, q, d2};
    };
    for (int k = 0; k + 1 < n; ++k) {
        const btScalar t0 = cuts[k];
        const btScalar t1 = cuts[k + 1];
        const btVector3 mid = a + d * ((t0 + t1) * btScalar(0.5));
        btScalar num = 0;
        btScalar den = 0;
        for (int i = 0; i < 3; ++i) {
            if (mid[i] > h[i]) {
                num += d[i] * (a[i] - h[i]);
                den += d[i] * d[i];
            } else if (mid[i] < -h[i]) {
                num += d[i] * (a[i] + h[i]);
                den += d[i] * d[i];
            }
        }
        consider(den > 0 ? std::clamp(-num / den, t0, t1) : (t0 + t1) * btScalar(0.5));
    }
    consider(0);
    consider(1);
    return best;
}

struct LocalContact {
    btVector3 normal;
    btVector3 point;
    btScalar distance;
};

// The segment's part over face `axis` on side `sign`: a contact at each end of it that is within
// the threshold. False when no part of the segment lies over the face.
bool FaceContacts(const btVector3& a, const btVector3& d, const btVector3& h, int axis,
                  btScalar sign, btScalar radius, btScalar threshold, LocalContact out[2],
                  int& count) {
    btScalar lo = 0;
    btScalar hi = 1;
    for (int j = 0; j < 3; ++j) {
        if (j == axis) continue;
        if (d[j] == 0) {
            if (a[j] > h[j] || a[j] < -h[j]) return false;
            continue;
        }
        btScalar t0 = (-h[j] - a[j]) / d[j];
        btScalar t1 = (h[j] - a[j]) / d[j];
        if (t0 > t1) std::swap(t0, t1);
        lo = std::max(lo, t0);
        hi = std::min(hi, t1);
    }
    if (lo > hi) return false;
    btVector3 normal(0, 0, 0);
    normal[axis] = sign;
    const btScalar ends[2] = {lo, hi};
    // A part too short to hold two distinct points (the segment standing on the face) gives one.
    const int endCount = (hi - lo) * d.length() > btScalar(1e-4) ? 2 : 1;
    count = 0;
    for (int k = 0; k < endCount; ++k) {
        btVector3 p = a + d * ends[k];
        const btScalar distance = sign * p[axis] - h[axis] - radius;
        if (distance > threshold) continue;
        p[axis] = sign * h[axis];
        out[count++] = {normal, p, distance};
    }
    return true;
}

// Where the whole segment lies beyond one face's plane and within that face's rim on the other
// two axes (a fighter standing on the floor, a capsule lying over a crate: most calls of a
// fight), the face is the nearest feature and the nearer end the closest point. Returns the axis
// with `sign`, or -1 for any other pose.
int FaceBeyond(const btVector3& a, const btVector3& b, const btVector3& h, btScalar& sign) {
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        if (a[i] > h[i] && b[i] > h[i]) {
            if (axis >= 0) return -1;
            axis = i;
            sign = 1;
        } else if (a[i] < -h[i] && b[i] < -h[i]) {
            if (axis >= 0) return -1;
            axis = i;
            sign = -1;
        } else if (a[i] > h[i] || a[i] < -h[i] || b[i] > h[i] || b[i] < -h[i]) {
            return -1;
        }
    }
    return axis;
}

int LocalContacts(const btVector3& a, const btVector3& b, btScalar radius, const btVector3& h,
                  btScalar threshold, LocalContact out[2]) {
    const btVector3 d = b - a;
    btScalar sign = 1;
    if (const int axis = FaceBeyond(a, b, h, sign); axis >= 0) {
        const btScalar gap = std::min(sign * a[axis], sign * b[axis]) - h[axis];
        // So close to the face the general search's touching rule decides, as for any pose.
        if (gap * gap > kTouching2) {
            if (gap - radius > threshold) return 0;
            int count = 0;
            if (FaceContacts(a, d, h, axis, sign, radius, threshold, out, count) && count > 0)
                return count;
        }
    }
    const SegmentBoxClosest c = ClosestSegmentBox(a, d, h);
    int count = 0;
    if (c.distance2 > kTouching2) {
        const btScalar distance = std::sqrt(c.distance2);
        if (distance - radius > threshold) return 0;
        // Outside on one axis only: the closest point lies inside a face.
        int outside = 0;
        int axis = 0;
        for (int i = 0; i < 3; ++i)
            if (c.onSegment[i] > h[i] || c.onSegment[i] < -h[i]) {
                ++outside;
                axis = i;
            }
        if (outside == 1) {
            const btScalar sign = c.onSegment[axis] > 0 ? btScalar(1) : btScalar(-1);
            if (FaceContacts(a, d, h, axis, sign, radius, threshold, out, count) && count > 0)
                return count;
        }
        out[0] = {(c.onSegment - c.onBox) / distance, c.onBox, distance - radius};
        return 1;
    }

    // The segment reaches into the box: the axis of least penetration, among the face normals
    // and the crossings of the segment with the box's edges.
    const btVector3 centre = a + d * btScalar(0.5);
    const btVector3 half = d * btScalar(0.5);
    btScalar bestOverlap = std::numeric_limits<btScalar>::infinity();
    int faceAxis = 0;
    for (int i = 0; i < 3; ++i) {
        const btScalar overlap = h[i] + std::fabs(half[i]) - std::fabs(centre[i]);
        if (overlap < bestOverlap) {
            bestOverlap = overlap;
            faceAxis = i;
        }
    }
    btVector3 edgeAxis(0, 0, 0);
    int edgeIndex = -1;
    btScalar edgeOverlap = bestOverlap * kFacePreference;
    const btScalar length = d.length();
    for (int i = 0; i < 3; ++i) {
        btVector3 e(0, 0, 0);
        e[i] = 1;
        btVector3 l = d.cross(e);
        const btScalar n = l.length();
        if (n <= btScalar(1e-6) * length) continue;
        l /= n;
        const btScalar reach =
            h.x() * std::fabs(l.x()) + h.y() * std::fabs(l.y()) + h.z() * std::fabs(l.z());
        const btScalar overlap = reach - std::fabs(centre.dot(l));
        if (overlap < edgeOverlap) {
            edgeOverlap = overlap;
            edgeAxis = centre.dot(l) >= 0 ? l : -l;
            edgeIndex = i;
        }
    }
    if (edgeIndex < 0) {
        const btScalar sign = centre[faceAxis] >= 0 ? btScalar(1) : btScalar(-1);
        if (FaceContacts(a, d, h, faceAxis, sign, radius, threshold, out, count) && count > 0)
            return count;
        // Touching the face's rim from beside it: the closest points stand in.
        btVector3 normal(0, 0, 0);
        normal[faceAxis] = sign;
        out[0] = {normal, c.onBox, -bestOverlap - radius};
        return 1;
    }
    // The box edge along edgeIndex that lies furthest along the axis.
    btVector3 e0;
    for (int j = 0; j < 3; ++j) e0[j] = edgeAxis[j] >= 0 ? h[j] : -h[j];
    btVector3 e1 = e0;
    e0[edgeIndex] = -h[edgeIndex];
    e1[edgeIndex] = h[edgeIndex];
    btVector3 onSegment;
    btVector3 onEdge;
    ClosestSegmentSegment(a, b, e0, e1, onSegment, onEdge);
    out[0] = {edgeAxis, onEdge, -edgeOverlap - radius};
    return 1;
}

}  // namespace

int CapsuleBoxContacts(const btCapsuleShape& capsule, const btTransform& capsuleWorld,
                       const btBoxShape& box, const btTransform& boxWorld, btScalar threshold,
                       CapsuleBoxContact out[2]) {
    // The segment's ends in the box's frame, without the full relative transform.
    const btMatrix3x3& boxBasis = boxWorld.getBasis();
    const btVector3 centre = (capsuleWorld.getOrigin() - boxWorld.getOrigin()) * boxBasis;
    const btVector3 tip =
        (capsuleWorld.getBasis().getColumn(capsule.getUpAxis()) * capsule.getHalfHeight()) *
        boxBasis;
    const btVector3 a = centre + tip;
    const btVector3 b = centre - tip;
    LocalContact local[2];
    const int n =
        LocalContacts(a, b, capsule.getRadius(), box.getHalfExtentsWithMargin(), threshold, local);
    for (int k = 0; k < n; ++k)
        out[k] = {boxBasis * local[k].normal, boxWorld * local[k].point, local[k].distance};
    return n;
}

CapsuleBoxCollisionAlgorithm::CapsuleBoxCollisionAlgorithm(
    btPersistentManifold* manifold, const btCollisionAlgorithmConstructionInfo& ci,
    const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1, bool swapped)
    : ManifoldAlgorithm(manifold, ci, body0, body1,
                        (swapped ? body1 : body0)->getCollisionObject(),
                        (swapped ? body0 : body1)->getCollisionObject()),
      swapped_(swapped) {}

void CapsuleBoxCollisionAlgorithm::processCollision(const btCollisionObjectWrapper* body0,
                                                    const btCollisionObjectWrapper* body1,
                                                    const btDispatcherInfo&,
                                                    btManifoldResult* resultOut) {
    if (!manifold_) return;
    const btCollisionObjectWrapper* capsule = swapped_ ? body1 : body0;
    const btCollisionObjectWrapper* box = swapped_ ? body0 : body1;
    resultOut->setPersistentManifold(manifold_);
    CapsuleBoxContact contacts[2];
    const int n = CapsuleBoxContacts(
        *static_cast<const btCapsuleShape*>(capsule->getCollisionShape()),
        capsule->getWorldTransform(), *static_cast<const btBoxShape*>(box->getCollisionShape()),
        box->getWorldTransform(), manifold_->getContactBreakingThreshold(), contacts);
    // The manifold's first body is the capsule, so normals and points are the box's whichever
    // order the pair came in; the result swaps what it needs to.
    for (int k = 0; k < n; ++k)
        AddContact(*resultOut, contacts[k].normalOnBox, contacts[k].pointOnBox,
                   contacts[k].distance);
    if (ownManifold_) resultOut->refreshContactPoints();
}

btCollisionAlgorithm* CapsuleBoxCollisionAlgorithm::CreateFunc::CreateCollisionAlgorithm(
    btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
    const btCollisionObjectWrapper* body1) {
    void* memory =
        ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(CapsuleBoxCollisionAlgorithm));
    // Inside a compound the pair shares the compound's manifold, as Bullet's convex routine does.
    return new (memory) CapsuleBoxCollisionAlgorithm(ci.m_manifold, ci, body0, body1, m_swapped);
}

void RegisterCapsuleBox(btCollisionDispatcher& dispatcher) {
    static CapsuleBoxCollisionAlgorithm::CreateFunc straight;
    static CapsuleBoxCollisionAlgorithm::CreateFunc swapped;
    swapped.m_swapped = true;
    dispatcher.registerCollisionCreateFunc(CAPSULE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &straight);
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE, &swapped);
}

}  // namespace engine::detail
