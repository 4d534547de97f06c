// Parts of this file are altered copies of Bullet's btSequentialImpulseConstraintSolver.cpp,
// marked where they stand.
// Bullet's notice, which goes with them, is in BulletNotice.txt beside this file.

#include "engine/physics/ContactSolver.h"

#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace engine::detail {

namespace {

// An empty group has no rows to look anything up for.
template <class T>
T* Data(btAlignedObjectArray<T>& a) {
    // Taking the address of element 0 needs at least one element, so an empty array gives null.
    // That null is harmless only while the loops over the same array run zero times.
    return a.size() ? &a[0] : nullptr;
}

// The comparison is exact, with no tolerance: -0 equals 0, and a NaN equals nothing, so such a
// vector falls through to the general case in ClassifyBodies. The fourth component is not looked
// at.
bool Equals(const btVector3& v, btScalar s) { return v.x() == s && v.y() == s && v.z() == s; }

// The matrix counts as zero only if all three rows do, and the loop stops at the first that does
// not.
bool IsZero(const btMatrix3x3& m) {
    for (int r = 0; r < 3; ++r)
        if (!Equals(m[r], btScalar(0))) return false;
    return true;
}

#if defined(__SSE2__)
// Bullet's rows are scalar. Its products and sums are worked out here four lanes at a time, each
// lane the same IEEE operation on the same operands in the same order, so every bit is kept; the
// fourth lane of a vector is never let into a result.
inline __m128 Load(const btVector3& v) { return _mm_loadu_ps(v.m_floats); }

// Adds the first three lanes and masks the fourth to +0, so whatever a product left in lane w does
// not reach the stored vector, though all four floats are written back.
inline void AddXyz(btVector3& to, __m128 by) {
    const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    _mm_storeu_ps(to.m_floats, _mm_add_ps(Load(to), _mm_and_ps(by, xyz)));
}

// Both bodies' velocity change along the row, each as Bullet sums it: every dot product as
// (x + y) + z, then the linear part plus the angular part.
inline void RowVelocities(const btSolverBody& a, const btSolverBody& b, const btSolverConstraint& c,
                          btScalar& alongA, btScalar& alongB) {
    // The four dot products are p1 and q1 (linear and angular part of the first body) and p2 and
    // q2 (the same for the second). They are multiplied lane by lane here and summed side by side
    // below.
    const __m128 p1 = _mm_mul_ps(Load(c.m_contactNormal1), Load(a.m_deltaLinearVelocity));
    const __m128 q1 = _mm_mul_ps(Load(c.m_relpos1CrossNormal), Load(a.m_deltaAngularVelocity));
    const __m128 p2 = _mm_mul_ps(Load(c.m_contactNormal2), Load(b.m_deltaLinearVelocity));
    const __m128 q2 = _mm_mul_ps(Load(c.m_relpos2CrossNormal), Load(b.m_deltaAngularVelocity));
    // The unpacks and moves transpose the products, so that x holds the four x terms, y the four y
    // terms and z the four z terms. The w terms land in the upper halves of t2 and t3, which
    // movelh drops.
    const __m128 t0 = _mm_unpacklo_ps(p1, q1);  // p1x q1x p1y q1y
    const __m128 t1 = _mm_unpacklo_ps(p2, q2);  // p2x q2x p2y q2y
    const __m128 t2 = _mm_unpackhi_ps(p1, q1);  // p1z q1z
    const __m128 t3 = _mm_unpackhi_ps(p2, q2);  // p2z q2z
    const __m128 x = _mm_movelh_ps(t0, t1);
    const __m128 y = _mm_movehl_ps(t1, t0);
    const __m128 z = _mm_movelh_ps(t2, t3);
    const __m128 dots = _mm_add_ps(_mm_add_ps(x, y), z);  // p1 q1 p2 q2
    // Swaps neighbours within each half and adds. With dots of (2, 0.5, -1, 0.25) the sums are
    // (2.5, 2.5, -0.75, -0.75): lane 0 is the first body's total and lane 2 the second's.
    const __m128 sums = _mm_add_ps(dots, _mm_shuffle_ps(dots, dots, _MM_SHUFFLE(2, 3, 0, 1)));
    alongA = _mm_cvtss_f32(sums);
    alongB = _mm_cvtss_f32(_mm_movehl_ps(sums, sums));
}
#endif

// Bullet's internalApplyImpulse, less the products that cannot change a bit. A body no impulse
// can move (none behind it, or no mass and no inertia) only ever adds signed zeros to its +0
// velocity changes, which leave them +0; a factor of one leaves the product as it was; an
// angular factor of zero only ever adds signed zeros to a +0 turn.
inline void ApplyTo(btSolverBody& b, std::uint8_t kind, const btVector3& normal,
                    const btVector3& angularComponent, btScalar impulse) {
#if defined(__SSE2__)
    // The kind comes from ClassifyBodies and picks the products that are worked out: 0 touches
    // nothing, 1 leaves out both factors, 2 leaves out the factors and the whole angular part, 3
    // does everything. A kind that no longer fits the body's mass or factors would give wrong
    // velocities without any error.
    if (kind == 0) return;
    const __m128 i = _mm_set1_ps(impulse);
    // The grouping is (normal * inverse mass) * impulse, with the linear factor last. Floating
    // point products round differently when regrouped, so the order has to stay as it is for the
    // bits to match the scalar branch.
    __m128 linear = _mm_mul_ps(_mm_mul_ps(Load(normal), Load(b.m_invMass)), i);
    if (kind == 3) linear = _mm_mul_ps(linear, Load(b.m_linearFactor));
    AddXyz(b.m_deltaLinearVelocity, linear);
    if (kind == 1) {
        AddXyz(b.m_deltaAngularVelocity, _mm_mul_ps(Load(angularComponent), i));
    } else if (kind == 3) {
        // Here the impulse is multiplied by the angular factor first and the angular component
        // after that, the same grouping as the scalar case 3.
        AddXyz(b.m_deltaAngularVelocity,
               _mm_mul_ps(Load(angularComponent), _mm_mul_ps(i, Load(b.m_angularFactor))));
    }
#else
    // The same four cases without SSE2. A change to a case or to the grouping of a product has to
    // be made in both branches, or the results will depend on the build.
    switch (kind) {
        case 1:
            b.m_deltaLinearVelocity += normal * b.m_invMass * impulse;
            b.m_deltaAngularVelocity += angularComponent * impulse;
            break;
        case 2:
            b.m_deltaLinearVelocity += normal * b.m_invMass * impulse;
            break;
        case 3:
            b.m_deltaLinearVelocity += normal * b.m_invMass * impulse * b.m_linearFactor;
            b.m_deltaAngularVelocity += angularComponent * (impulse * b.m_angularFactor);
            break;
        default:
            break;
    }
#endif
}

// The row's new impulse before clamping, as Bullet's scalar row works it out.
inline btScalar Unclamped(const btSolverBody& a, const btSolverBody& b, const btSolverConstraint& c) {
    // Starts from the row's target and takes off the softness term, which grows with the impulse
    // already applied. With m_rhs 4, an applied impulse of 1 and m_cfm 0.5 this is 3.5; velocity
    // changes of 2 and 1 with m_jacDiagABInv 0.5 then bring it to 3.5 - 1 - 0.5 = 2.
    btScalar deltaImpulse = c.m_rhs - btScalar(c.m_appliedImpulse) * c.m_cfm;
#if defined(__SSE2__)
    btScalar deltaVel1Dotn, deltaVel2Dotn;
    RowVelocities(a, b, c, deltaVel1Dotn, deltaVel2Dotn);
#else
    const btScalar deltaVel1Dotn = c.m_contactNormal1.dot(a.m_deltaLinearVelocity) +
                                   c.m_relpos1CrossNormal.dot(a.m_deltaAngularVelocity);
    const btScalar deltaVel2Dotn = c.m_contactNormal2.dot(b.m_deltaLinearVelocity) +
                                   c.m_relpos2CrossNormal.dot(b.m_deltaAngularVelocity);
#endif
    // The two velocities are subtracted one after the other. Adding them first and multiplying
    // once would be shorter but could round to another last bit.
    deltaImpulse -= deltaVel1Dotn * c.m_jacDiagABInv;
    deltaImpulse -= deltaVel2Dotn * c.m_jacDiagABInv;
    return deltaImpulse;
}

// Last step of a row: gives the clamped impulse to both bodies, then turns it back into a velocity
// error by dividing by the row's effective mass. The caller must have clamped deltaImpulse and
// updated m_appliedImpulse already, since neither is done here.
inline btScalar Finish(btSolverBody& a, std::uint8_t kindA, btSolverBody& b, std::uint8_t kindB,
                       const btSolverConstraint& c, btScalar deltaImpulse) {
    ApplyTo(a, kindA, c.m_contactNormal1, c.m_angularComponentA, deltaImpulse);
    ApplyTo(b, kindB, c.m_contactNormal2, c.m_angularComponentB, deltaImpulse);
    // Bullet works the residual out in double precision.
    return deltaImpulse * (1. / c.m_jacDiagABInv);
}

}  // namespace

// Remembers Bullet's scalar row functions so that CoversMode can compare them with the ones the
// base class has installed. If they differ, the rows here would not reproduce the chosen
// function's arithmetic.
ContactSolver::ContactSolver()
    : scalarGeneric_(getScalarConstraintRowSolverGeneric()),
      scalarLowerLimit_(getScalarConstraintRowSolverLowerLimit()) {}

// Bullet's convertBodies and initSolverBody (btSequentialImpulseConstraintSolver.cpp, zlib
// licence), inline for the bodies the islands hand over, which are dynamic; any other kind goes
// through Bullet's getOrInitSolverBody.
void ContactSolver::convertBodies(btCollisionObject** bodies, int numBodies,
                                  const btContactSolverInfo& info) {
    // A companion id is a body's index into the solver body pool, and -1 means it has none yet.
    // Ids left from an earlier group would point at slots that now belong to other bodies.
    for (int i = 0; i < numBodies; ++i) bodies[i]->setCompanionId(-1);
    m_kinematicBodyUniqueIdToSolverBodyTable.resize(0);
    // Reserved ahead so that the loop does not reallocate as it appends; the extra slot leaves
    // room for the one fixed body that Bullet shares among static objects.
    m_tmpSolverBodyPool.reserve(numBodies + 1);
    m_tmpSolverBodyPool.resize(0);
    const btScalar timeStep = info.m_timeStep;
    for (int i = 0; i < numBodies; ++i) {
        btRigidBody* body = btRigidBody::upcast(bodies[i]);
        int bodyId;
        if (body && body->getInvMass() != btScalar(0) && !body->isStaticOrKinematicObject()) {
            bodyId = m_tmpSolverBodyPool.size();
            // The new slot is not initialised, so every field has to be written below. A field
            // left out would keep whatever an earlier group stored in that memory.
            btSolverBody& b = m_tmpSolverBodyPool.expandNonInitializing();
            b.m_deltaLinearVelocity.setValue(0.f, 0.f, 0.f);
            b.m_deltaAngularVelocity.setValue(0.f, 0.f, 0.f);
            b.m_pushVelocity.setValue(0.f, 0.f, 0.f);
            b.m_turnVelocity.setValue(0.f, 0.f, 0.f);
            b.m_worldTransform = body->getWorldTransform();
            // The inverse mass is held per axis with the linear factor already in it: mass 2 and
            // factor (1, 1, 0) give (0.5, 0.5, 0), so contacts cannot push the body along z.
            // ClassifyBodies relies on this vector to tell whether the body can move.
            b.m_invMass = btVector3(body->getInvMass(), body->getInvMass(), body->getInvMass()) *
                          body->getLinearFactor();
            b.m_originalBody = body;
            b.m_angularFactor = body->getAngularFactor();
            b.m_linearFactor = body->getLinearFactor();
            b.m_linearVelocity = body->getLinearVelocity();
            b.m_angularVelocity = body->getAngularVelocity();
            // Despite the name this is a change of velocity: force times inverse mass times time
            // step. A force of 12 on a mass of 2 over 0.01 s gives 0.06. It is kept apart from
            // m_linearVelocity, and the row setup adds the two.
            b.m_externalForceImpulse = body->getTotalForce() * body->getInvMass() * timeStep;
            b.m_externalTorqueImpulse =
                body->getTotalTorque() * body->getInvInertiaTensorWorld() * timeStep;
            // From here on contacts and joints can find this solver body through the collision
            // object instead of making a second one.
            body->setCompanionId(bodyId);
        } else {
            bodyId = getOrInitSolverBody(*bodies[i], timeStep);
        }
        // Gyroscopic terms are for bodies with mass only. The solver body is fetched again by id
        // because either branch above may have produced it.
        if (!body || !body->getInvMass()) continue;
        btSolverBody& solverBody = m_tmpSolverBodyPool[bodyId];
        const int flags = body->getFlags();
        // The explicit form yields a torque, so it is subtracted after scaling by inverse inertia
        // and time step. The two implicit forms below already yield a change of angular velocity
        // and are added as they come. The flags are tested one by one, so more than one term can
        // apply.
        if (flags & BT_ENABLE_GYROSCOPIC_FORCE_EXPLICIT) {
            const btVector3 gyroForce = body->computeGyroscopicForceExplicit(info.m_maxGyroscopicForce);
            solverBody.m_externalTorqueImpulse -=
                gyroForce * body->getInvInertiaTensorWorld() * info.m_timeStep;
        }
        if (flags & BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_WORLD)
            solverBody.m_externalTorqueImpulse +=
                body->computeGyroscopicImpulseImplicit_World(info.m_timeStep);
        if (flags & BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY)
            solverBody.m_externalTorqueImpulse +=
                body->computeGyroscopicImpulseImplicit_Body(info.m_timeStep);
    }
}

// Bullet's convertContacts, convertContact, setupContactConstraint, addFrictionConstraint and
// setupFrictionConstraint (btSequentialImpulseConstraintSolver.cpp, zlib licence), altered only
// to run inline: the same operations on the same operands in the same order.
void ContactSolver::convertContacts(btPersistentManifold** manifolds, int numManifolds,
                                    const btContactSolverInfo& info) {
    for (int i = 0; i < numManifolds; ++i) ConvertContact(manifolds[i], info);
}

// Turns each close enough point of a manifold into one normal row, rolling and spinning rows if
// the point asks for them, and one or two friction rows. Normal and friction rows refer to each
// other by index, because the pools can move as they grow. The bodies must have been converted
// first.
void ContactSolver::ConvertContact(btPersistentManifold* manifold, const btContactSolverInfo& info) {
    auto* colObj0 = const_cast<btCollisionObject*>(manifold->getBody0());
    auto* colObj1 = const_cast<btCollisionObject*>(manifold->getBody1());
    // Both ids are looked up before either pointer is taken, so a pool that grows during a lookup
    // cannot leave a pointer to its old memory.
    const int idA = SolverBody(*colObj0, info.m_timeStep);
    const int idB = SolverBody(*colObj1, info.m_timeStep);
    btSolverBody* solverBodyA = &m_tmpSolverBodyPool[idA];
    btSolverBody* solverBodyB = &m_tmpSolverBodyPool[idB];
    // No response between two bodies that cannot move.
    if (solverBodyA->m_invMass.fuzzyZero() && solverBodyB->m_invMass.fuzzyZero()) return;

    // Stays at one throughout, so the test further down depends on the point's combined rolling
    // friction alone.
    const int rollingFriction = 1;
    const int numContacts = manifold->getNumContacts();
    for (int j = 0; j < numContacts; ++j) {
        btManifoldPoint& cp = manifold->getContactPoint(j);
        // Written as a negated comparison so that a distance of NaN is skipped too. Points still
        // apart but within the threshold do get a row: SetupContact lets them close the gap
        // without overshooting.
        if (!(cp.getDistance() <= manifold->getContactProcessingThreshold())) continue;
        btScalar relaxation;
        // Taken before the pool grows, so it is the index of the row added on the next line. The
        // friction and torsional rows below are handed this index to find their normal row.
        const int frictionIndex = m_tmpSolverContactConstraintPool.size();
        btSolverConstraint& c = m_tmpSolverContactConstraintPool.expandNonInitializing();
        c.m_solverBodyIdA = idA;
        c.m_solverBodyIdB = idB;
        c.m_originalContactPoint = &cp;
        // Lever arms run from each body's origin to the contact point on that body, so the two are
        // measured to slightly different points when the shapes overlap or are apart.
        const btVector3 relPos1 = cp.getPositionWorldOnA() - colObj0->getWorldTransform().getOrigin();
        const btVector3 relPos2 = cp.getPositionWorldOnB() - colObj1->getWorldTransform().getOrigin();
        btVector3 vel1;
        btVector3 vel2;
        // NoDelta means the velocity before this solve, with external impulses but without the
        // changes that warm starting has already put on the solver bodies. Friction directions
        // therefore do not depend on which manifold was converted first.
        solverBodyA->getVelocityInLocalPointNoDelta(relPos1, vel1);
        solverBodyB->getVelocityInLocalPointNoDelta(relPos2, vel2);
        const btVector3 vel = vel1 - vel2;
        const btScalar relVel = cp.m_normalWorldOnB.dot(vel);

        // Must come before any friction row: it sets relaxation, which the rows below take as an
        // input.
        SetupContact(c, idA, idB, cp, info, relaxation, relPos1, relPos2);
        // The pools may have moved: c is not used past here.
        m_tmpSolverContactConstraintPool[frictionIndex].m_frictionIndex =
            m_tmpSolverContactFrictionConstraintPool.size();

        if (cp.m_combinedRollingFriction > 0.f && rollingFriction > 0) {
            // One row resists spin about the normal and up to two resist rolling about axes in the
            // contact plane. The spinning row is made only when rolling friction is above zero,
            // even if the point has spinning friction of its own.
            addTorsionalFrictionConstraint(cp.m_normalWorldOnB, idA, idB, frictionIndex, cp,
                                           cp.m_combinedSpinningFriction, relPos1, relPos2,
                                           colObj0, colObj1, relaxation);
            btVector3 axis0, axis1;
            btPlaneSpace1(cp.m_normalWorldOnB, axis0, axis1);
            axis0.normalize();
            axis1.normalize();
            Anisotropic(colObj0, axis0, btCollisionObject::CF_ANISOTROPIC_ROLLING_FRICTION);
            Anisotropic(colObj1, axis0, btCollisionObject::CF_ANISOTROPIC_ROLLING_FRICTION);
            Anisotropic(colObj0, axis1, btCollisionObject::CF_ANISOTROPIC_ROLLING_FRICTION);
            Anisotropic(colObj1, axis1, btCollisionObject::CF_ANISOTROPIC_ROLLING_FRICTION);
            // Anisotropic friction can scale an axis down to almost nothing. A row along such an
            // axis would have hardly any effective direction and a denominator near the bare
            // inverse masses, so it is left out.
            if (axis0.length() > 0.001)
                addTorsionalFrictionConstraint(axis0, idA, idB, frictionIndex, cp,
                                               cp.m_combinedRollingFriction, relPos1, relPos2,
                                               colObj0, colObj1, relaxation);
            if (axis1.length() > 0.001)
                addTorsionalFrictionConstraint(axis1, idA, idB, frictionIndex, cp,
                                               cp.m_combinedRollingFriction, relPos1, relPos2,
                                               colObj0, colObj1, relaxation);
        }

        const bool twoDirections = info.m_solverMode & SOLVER_USE_2_FRICTION_DIRECTIONS;
        // Directions are worked out afresh unless caching is on and the point is already marked as
        // holding its own. The marked case goes to the last branch below.
        if (!(info.m_solverMode & SOLVER_ENABLE_FRICTION_DIRECTION_CACHING) ||
            !(cp.m_contactPointFlags & BT_CONTACT_FLAG_LATERAL_FRICTION_INITIALIZED)) {
            // Takes the normal part out of the relative velocity, which leaves the sliding part.
            // With vel (3, -2, 0) and normal (0, 1, 0), relVel is -2 and the result (3, 0, 0); its
            // squared length 9 then scales it to (1, 0, 0).
            cp.m_lateralFrictionDir1 = vel - cp.m_normalWorldOnB * relVel;
            const btScalar latRelVel = cp.m_lateralFrictionDir1.length2();
            if (!(info.m_solverMode & SOLVER_DISABLE_VELOCITY_DEPENDENT_FRICTION_DIRECTION) &&
                latRelVel > SIMD_EPSILON) {
                cp.m_lateralFrictionDir1 *= 1.f / btSqrt(latRelVel);
                Anisotropic(colObj0, cp.m_lateralFrictionDir1, btCollisionObject::CF_ANISOTROPIC_FRICTION);
                Anisotropic(colObj1, cp.m_lateralFrictionDir1, btCollisionObject::CF_ANISOTROPIC_FRICTION);
                AddFriction(cp.m_lateralFrictionDir1, idA, idB, frictionIndex, cp, relPos1, relPos2,
                            relaxation, info);
                // The second row has to follow the first directly, because the reset at the end of
                // the loop reaches it as first + 1.
                if (twoDirections) {
                    cp.m_lateralFrictionDir2 = cp.m_lateralFrictionDir1.cross(cp.m_normalWorldOnB);
                    cp.m_lateralFrictionDir2.normalize();
                    Anisotropic(colObj0, cp.m_lateralFrictionDir2, btCollisionObject::CF_ANISOTROPIC_FRICTION);
                    Anisotropic(colObj1, cp.m_lateralFrictionDir2, btCollisionObject::CF_ANISOTROPIC_FRICTION);
                    AddFriction(cp.m_lateralFrictionDir2, idA, idB, frictionIndex, cp, relPos1,
                                relPos2, relaxation, info);
                }
            } else {
                // Reached when the bodies hardly slide, so that normalising would divide by almost
                // zero, or when the mode turns velocity directions off. Both directions then
                // depend on the normal alone.
                btPlaneSpace1(cp.m_normalWorldOnB, cp.m_lateralFrictionDir1, cp.m_lateralFrictionDir2);
                Anisotropic(colObj0, cp.m_lateralFrictionDir1, btCollisionObject::CF_ANISOTROPIC_FRICTION);
                Anisotropic(colObj1, cp.m_lateralFrictionDir1, btCollisionObject::CF_ANISOTROPIC_FRICTION);
                AddFriction(cp.m_lateralFrictionDir1, idA, idB, frictionIndex, cp, relPos1, relPos2,
                            relaxation, info);
                if (twoDirections) {
                    Anisotropic(colObj0, cp.m_lateralFrictionDir2, btCollisionObject::CF_ANISOTROPIC_FRICTION);
                    Anisotropic(colObj1, cp.m_lateralFrictionDir2, btCollisionObject::CF_ANISOTROPIC_FRICTION);
                    AddFriction(cp.m_lateralFrictionDir2, idA, idB, frictionIndex, cp, relPos1,
                                relPos2, relaxation, info);
                }
                // The point is marked only when its directions do not depend on velocity;
                // otherwise a cached direction would go stale as the sliding direction changes.
                // Once marked, and with caching on, a later pass takes the directions from the
                // point.
                if (twoDirections &&
                    (info.m_solverMode & SOLVER_DISABLE_VELOCITY_DEPENDENT_FRICTION_DIRECTION))
                    cp.m_contactPointFlags |= BT_CONTACT_FLAG_LATERAL_FRICTION_INITIALIZED;
            }
        } else {
            // The point supplies its directions here, and also a target sliding speed and a
            // softness for the friction, which lets a surface drag bodies along. The other
            // branches leave those two to the defaults.
            AddFriction(cp.m_lateralFrictionDir1, idA, idB, frictionIndex, cp, relPos1, relPos2,
                        relaxation, info, cp.m_contactMotion1, cp.m_frictionCFM);
            if (twoDirections)
                AddFriction(cp.m_lateralFrictionDir2, idA, idB, frictionIndex, cp, relPos1,
                            relPos2, relaxation, info, cp.m_contactMotion2, cp.m_frictionCFM);
        }
        // Bullet's setFrictionConstraintImpulse.
        const int first = m_tmpSolverContactConstraintPool[frictionIndex].m_frictionIndex;
        // The normal row's m_frictionIndex was set before any friction row was added, so it names
        // this point's first one. A friction row's own m_frictionIndex points the other way, to
        // the normal row. Friction starts each solve from zero and is not warm started.
        m_tmpSolverContactFrictionConstraintPool[first].m_appliedImpulse = 0.f;
        if (twoDirections) m_tmpSolverContactFrictionConstraintPool[first + 1].m_appliedImpulse = 0.f;
    }
}

// Fills the row that keeps the two shapes from passing into each other: effective mass first, then
// bounce, then warm starting, then the target velocity. Every field the solving loop reads has to
// be set, because the row arrives uninitialised. A side without a rigid body counts as immovable
// and gets zero vectors.
void ContactSolver::SetupContact(btSolverConstraint& solverConstraint, int idA, int idB,
                                 btManifoldPoint& cp, const btContactSolverInfo& infoGlobal,
                                 btScalar& relaxation, const btVector3& rel_pos1,
                                 const btVector3& rel_pos2) {
    btSolverBody* bodyA = &m_tmpSolverBodyPool[idA];
    btSolverBody* bodyB = &m_tmpSolverBodyPool[idB];
    btRigidBody* rb0 = bodyA->m_originalBody;
    btRigidBody* rb1 = bodyB->m_originalBody;

    relaxation = infoGlobal.m_sor;
    const btScalar invTimeStep = btScalar(1) / infoGlobal.m_timeStep;
    btScalar cfm = infoGlobal.m_globalCfm;
    btScalar erp = infoGlobal.m_erp2;
    // A point's own softness or error reduction wins over its stiffness and damping, which are
    // then ignored altogether. If only one of the two is set, the other keeps the global value.
    if ((cp.m_contactPointFlags & BT_CONTACT_FLAG_HAS_CONTACT_CFM) ||
        (cp.m_contactPointFlags & BT_CONTACT_FLAG_HAS_CONTACT_ERP)) {
        if (cp.m_contactPointFlags & BT_CONTACT_FLAG_HAS_CONTACT_CFM) cfm = cp.m_contactCFM;
        if (cp.m_contactPointFlags & BT_CONTACT_FLAG_HAS_CONTACT_ERP) erp = cp.m_contactERP;
    } else if (cp.m_contactPointFlags & BT_CONTACT_FLAG_CONTACT_STIFFNESS_DAMPING) {
        // Turns a spring and damper into softness and error reduction. With a step of 0.01,
        // stiffness 1000 and damping 10, denom is 20, cfm 0.05 and erp 0.5. The floor below keeps
        // a point with neither from dividing by zero.
        btScalar denom = (infoGlobal.m_timeStep * cp.m_combinedContactStiffness1 +
                          cp.m_combinedContactDamping1);
        if (denom < SIMD_EPSILON) denom = SIMD_EPSILON;
        cfm = btScalar(1) / denom;
        erp = (infoGlobal.m_timeStep * cp.m_combinedContactStiffness1) / denom;
    }
    cfm *= invTimeStep;

    const btVector3 torqueAxis0 = rel_pos1.cross(cp.m_normalWorldOnB);
    solverConstraint.m_angularComponentA =
        rb0 ? rb0->getInvInertiaTensorWorld() * torqueAxis0 * rb0->getAngularFactor()
            : btVector3(0, 0, 0);
    const btVector3 torqueAxis1 = rel_pos2.cross(cp.m_normalWorldOnB);
    // The second body is pushed the opposite way, hence the minus. The same sign is taken off
    // again where denom1 is worked out, so that both denominators come out positive.
    solverConstraint.m_angularComponentB =
        rb1 ? rb1->getInvInertiaTensorWorld() * -torqueAxis1 * rb1->getAngularFactor()
            : btVector3(0, 0, 0);
    {
        btVector3 vec;
        btScalar denom0 = 0.f;
        btScalar denom1 = 0.f;
        if (rb0) {
            vec = (solverConstraint.m_angularComponentA).cross(rel_pos1);
            denom0 = rb0->getInvMass() + cp.m_normalWorldOnB.dot(vec);
        }
        if (rb1) {
            vec = (-solverConstraint.m_angularComponentB).cross(rel_pos2);
            denom1 = rb1->getInvMass() + cp.m_normalWorldOnB.dot(vec);
        }
        // Effective mass along the normal. Two bodies of inverse mass 1 hit through their centres
        // have no angular share, so with relaxation 1 and no softness this is 1 / (1 + 1) = 0.5.
        solverConstraint.m_jacDiagABInv = relaxation / (denom0 + denom1 + cfm);
    }
    if (rb0) {
        solverConstraint.m_contactNormal1 = cp.m_normalWorldOnB;
        solverConstraint.m_relpos1CrossNormal = torqueAxis0;
    } else {
        solverConstraint.m_contactNormal1.setZero();
        solverConstraint.m_relpos1CrossNormal.setZero();
    }
    if (rb1) {
        solverConstraint.m_contactNormal2 = -cp.m_normalWorldOnB;
        solverConstraint.m_relpos2CrossNormal = -torqueAxis1;
    } else {
        solverConstraint.m_contactNormal2.setZero();
        solverConstraint.m_relpos2CrossNormal.setZero();
    }

    btScalar restitution = 0.f;
    // Negative means overlap deeper than the slop, positive a gap. A distance of -0.03 with a slop
    // of 0.01 leaves -0.02 to correct.
    const btScalar penetration = cp.getDistance() + infoGlobal.m_linearSlop;
    {
        // Bounce is judged from the rigid bodies' own velocities, without this step's external
        // impulses, so the speed a force is about to add does not count towards it.
        const btVector3 vel1 = rb0 ? rb0->getVelocityInLocalPoint(rel_pos1) : btVector3(0, 0, 0);
        const btVector3 vel2 = rb1 ? rb1->getVelocityInLocalPoint(rel_pos2) : btVector3(0, 0, 0);
        const btVector3 vel = vel1 - vel2;
        const btScalar rel_vel = cp.m_normalWorldOnB.dot(vel);
        solverConstraint.m_friction = cp.m_combinedFriction;
        // Bullet's restitutionCurve.
        if (btFabs(rel_vel) < infoGlobal.m_restitutionVelocityThreshold)
            restitution = 0.;
        else
            restitution = cp.m_combinedRestitution * -rel_vel;
        // rel_vel is negative while the bodies approach: -4 with a combined restitution of 0.5
        // asks for a speed of 2 apart. Bodies already separating would give a negative value,
        // which would pull them together, so it is cut to zero.
        if (restitution <= btScalar(0.)) restitution = 0.f;
    }

    // Starts from the impulse this point ended with last time, scaled, and puts it on the solver
    // bodies at once. The row's m_appliedImpulse and the bodies' velocities must agree, because
    // the iterations only add differences. For the second body the two minus signs cancel.
    if (infoGlobal.m_solverMode & SOLVER_USE_WARMSTARTING) {
        solverConstraint.m_appliedImpulse = cp.m_appliedImpulse * infoGlobal.m_warmstartingFactor;
        if (rb0)
            bodyA->internalApplyImpulse(solverConstraint.m_contactNormal1 * bodyA->internalGetInvMass(),
                                        solverConstraint.m_angularComponentA,
                                        solverConstraint.m_appliedImpulse);
        if (rb1)
            bodyB->internalApplyImpulse(-solverConstraint.m_contactNormal2 * bodyB->internalGetInvMass(),
                                        -solverConstraint.m_angularComponentB,
                                        -(btScalar)solverConstraint.m_appliedImpulse);
    } else {
        solverConstraint.m_appliedImpulse = 0.f;
    }
    solverConstraint.m_appliedPushImpulse = 0.f;

    {
        const btVector3 zero(0, 0, 0);
        const btVector3 externalForceImpulseA = bodyA->m_originalBody ? bodyA->m_externalForceImpulse : zero;
        const btVector3 externalTorqueImpulseA = bodyA->m_originalBody ? bodyA->m_externalTorqueImpulse : zero;
        const btVector3 externalForceImpulseB = bodyB->m_originalBody ? bodyB->m_externalForceImpulse : zero;
        const btVector3 externalTorqueImpulseB = bodyB->m_originalBody ? bodyB->m_externalTorqueImpulse : zero;
        // Unlike the velocity used for bounce, this one includes external impulses, so the row
        // also cancels what gravity and other forces add during the step.
        const btScalar vel1Dotn =
            solverConstraint.m_contactNormal1.dot(bodyA->m_linearVelocity + externalForceImpulseA) +
            solverConstraint.m_relpos1CrossNormal.dot(bodyA->m_angularVelocity + externalTorqueImpulseA);
        const btScalar vel2Dotn =
            solverConstraint.m_contactNormal2.dot(bodyB->m_linearVelocity + externalForceImpulseB) +
            solverConstraint.m_relpos2CrossNormal.dot(bodyB->m_angularVelocity + externalTorqueImpulseB);
        const btScalar rel_vel = vel1Dotn + vel2Dotn;
        btScalar positionalError = 0.f;
        btScalar velocityError = restitution - rel_vel;
        // A gap may close within the step and no more: a gap of 0.01 over 0.01 s allows an
        // approach speed of 1, so bodies closing at 3 get a velocity error of 3 - 1 = 2. An
        // overlap of 0.02 with erp 0.2 asks instead for a separating speed of 0.4.
        if (penetration > 0) {
            positionalError = 0;
            velocityError -= penetration * invTimeStep;
        } else {
            positionalError = -penetration * erp * invTimeStep;
        }
        const btScalar penetrationImpulse = positionalError * solverConstraint.m_jacDiagABInv;
        const btScalar velocityImpulse = velocityError * solverConstraint.m_jacDiagABInv;
        // With split impulse on, a penetration at or below the threshold goes to a separate right
        // side, so that pushing the bodies apart adds no lasting velocity. In every other case
        // both errors share m_rhs.
        if (!infoGlobal.m_splitImpulse || (penetration > infoGlobal.m_splitImpulsePenetrationThreshold)) {
            solverConstraint.m_rhs = penetrationImpulse + velocityImpulse;
            solverConstraint.m_rhsPenetration = 0.f;
        } else {
            solverConstraint.m_rhs = velocityImpulse;
            solverConstraint.m_rhsPenetration = penetrationImpulse;
        }
        // Scaled by the effective mass because Unclamped multiplies it by the accumulated impulse
        // and subtracts the product directly from an impulse.
        solverConstraint.m_cfm = cfm * solverConstraint.m_jacDiagABInv;
        // A contact can push but not pull, so the total may not fall below zero. The contact loop
        // tests only this limit.
        solverConstraint.m_lowerLimit = 0;
        solverConstraint.m_upperLimit = 1e10f;
    }
}

// Appends one row that resists sliding along normalAxis. It follows the same steps as
// SetupContact, but without bounce, without softness in the effective mass and without warm
// starting. The defaulted arguments are a target speed along the axis and the row's softness.
void ContactSolver::AddFriction(const btVector3& normalAxis, int idA, int idB, int frictionIndex,
                                btManifoldPoint& cp, const btVector3& rel_pos1,
                                const btVector3& rel_pos2, btScalar relaxation,
                                const btContactSolverInfo& infoGlobal, btScalar desiredVelocity,
                                btScalar cfmSlip) {
    // This reference stays good because nothing else is added to the friction pool before the
    // method ends.
    btSolverConstraint& solverConstraint = m_tmpSolverContactFrictionConstraintPool.expandNonInitializing();
    solverConstraint.m_frictionIndex = frictionIndex;
    btSolverBody& solverBodyA = m_tmpSolverBodyPool[idA];
    btSolverBody& solverBodyB = m_tmpSolverBodyPool[idB];
    btRigidBody* body0 = solverBodyA.m_originalBody;
    // Despite its name, this is the second body, the one behind idB; body0 is the first.
    btRigidBody* bodyA = solverBodyB.m_originalBody;
    solverConstraint.m_solverBodyIdA = idA;
    solverConstraint.m_solverBodyIdB = idB;
    solverConstraint.m_friction = cp.m_combinedFriction;
    solverConstraint.m_originalContactPoint = 0;
    solverConstraint.m_appliedImpulse = 0.f;
    solverConstraint.m_appliedPushImpulse = 0.f;
    if (body0) {
        solverConstraint.m_contactNormal1 = normalAxis;
        const btVector3 ftorqueAxis1 = rel_pos1.cross(solverConstraint.m_contactNormal1);
        solverConstraint.m_relpos1CrossNormal = ftorqueAxis1;
        solverConstraint.m_angularComponentA =
            body0->getInvInertiaTensorWorld() * ftorqueAxis1 * body0->getAngularFactor();
    } else {
        solverConstraint.m_contactNormal1.setZero();
        solverConstraint.m_relpos1CrossNormal.setZero();
        solverConstraint.m_angularComponentA.setZero();
    }
    if (bodyA) {
        solverConstraint.m_contactNormal2 = -normalAxis;
        // The normal used here is already negated, so the torque axis needs no minus of its own,
        // unlike in SetupContact.
        const btVector3 ftorqueAxis1 = rel_pos2.cross(solverConstraint.m_contactNormal2);
        solverConstraint.m_relpos2CrossNormal = ftorqueAxis1;
        solverConstraint.m_angularComponentB =
            bodyA->getInvInertiaTensorWorld() * ftorqueAxis1 * bodyA->getAngularFactor();
    } else {
        solverConstraint.m_contactNormal2.setZero();
        solverConstraint.m_relpos2CrossNormal.setZero();
        solverConstraint.m_angularComponentB.setZero();
    }
    {
        btVector3 vec;
        btScalar denom0 = 0.f;
        btScalar denom1 = 0.f;
        if (body0) {
            vec = (solverConstraint.m_angularComponentA).cross(rel_pos1);
            denom0 = body0->getInvMass() + normalAxis.dot(vec);
        }
        if (bodyA) {
            vec = (-solverConstraint.m_angularComponentB).cross(rel_pos2);
            denom1 = bodyA->getInvMass() + normalAxis.dot(vec);
        }
        // With inverse masses 1 and 3, a push through both centres and relaxation 1, this is 1 / 4
        // = 0.25.
        solverConstraint.m_jacDiagABInv = relaxation / (denom0 + denom1);
    }
    {
        const btVector3 zero(0, 0, 0);
        // External forces enter through the linear part only; the external torque impulse is not
        // added here, while the normal row does add it. Making the two alike would change the
        // results.
        const btScalar vel1Dotn =
            solverConstraint.m_contactNormal1.dot(
                body0 ? solverBodyA.m_linearVelocity + solverBodyA.m_externalForceImpulse : zero) +
            solverConstraint.m_relpos1CrossNormal.dot(body0 ? solverBodyA.m_angularVelocity : zero);
        const btScalar vel2Dotn =
            solverConstraint.m_contactNormal2.dot(
                bodyA ? solverBodyB.m_linearVelocity + solverBodyB.m_externalForceImpulse : zero) +
            solverConstraint.m_relpos2CrossNormal.dot(bodyA ? solverBodyB.m_angularVelocity : zero);
        const btScalar rel_vel = vel1Dotn + vel2Dotn;
        const btScalar velocityError = desiredVelocity - rel_vel;
        const btScalar velocityImpulse = velocityError * solverConstraint.m_jacDiagABInv;
        btScalar penetrationImpulse = btScalar(0);
        // An anchored point also pulls the two contact positions back together along the axis. A
        // drift of 0.02 with a friction ERP of 0.2 and a step of 0.01 asks for a speed of -0.4.
        if (cp.m_contactPointFlags & BT_CONTACT_FLAG_FRICTION_ANCHOR) {
            const btScalar distance =
                (cp.getPositionWorldOnA() - cp.getPositionWorldOnB()).dot(normalAxis);
            const btScalar positionalError =
                -distance * infoGlobal.m_frictionERP / infoGlobal.m_timeStep;
            penetrationImpulse = positionalError * solverConstraint.m_jacDiagABInv;
        }
        solverConstraint.m_rhs = penetrationImpulse + velocityImpulse;
        solverConstraint.m_rhsPenetration = 0.f;
        solverConstraint.m_cfm = cfmSlip;
        // Only a starting value: before such a row is solved, solveSingleIteration replaces both
        // limits with the friction times the normal impulse of that moment.
        solverConstraint.m_lowerLimit = -solverConstraint.m_friction;
        solverConstraint.m_upperLimit = solverConstraint.m_friction;
    }
}

// Bullet's convertJoints, with a cone twist's rows made before they are counted: its angles
// depend on nothing but the two bodies' poses and inertia, and its rows are the first three, one
// or two for the swing and one for the twist.
void ContactSolver::convertJoints(btTypedConstraint** constraints, int numConstraints,
                                  const btContactSolverInfo& info) {
    // Every joint is prepared before any rows are counted, and its applied impulse is cleared so
    // that the solve builds it up from nothing.
    for (int j = 0; j < numConstraints; ++j) {
        constraints[j]->buildJacobian();
        constraints[j]->internalSetAppliedImpulse(0.0f);
    }
    // Three rows for the point, at most two for swing and one for twist: the largest count
    // ConvertJoint can return for a cone twist.
    constexpr int kConeTwistMaxRows = 6;
    int maxRows = 0;
    m_tmpConstraintSizesPool.resizeNoInitialize(numConstraints);
    for (int i = 0; i < numConstraints; ++i) {
        btTypedConstraint::btConstraintInfo1& info1 = m_tmpConstraintSizesPool[i];
        if (btJointFeedback* fb = constraints[i]->getJointFeedback()) {
            fb->m_appliedForceBodyA.setZero();
            fb->m_appliedTorqueBodyA.setZero();
            fb->m_appliedForceBodyB.setZero();
            fb->m_appliedTorqueBodyB.setZero();
        }
        // A disabled joint gets no rows and is passed over in the second loop, but its feedback
        // has been cleared above, so it does not go on reporting old forces.
        if (!constraints[i]->isEnabled()) {
            info1.m_numConstraintRows = 0;
            info1.nub = 0;
        } else if (constraints[i]->getConstraintType() == CONETWIST_CONSTRAINT_TYPE) {
            info1.m_numConstraintRows = kConeTwistMaxRows;
            info1.nub = 0;
        } else {
            constraints[i]->getInfo1(&info1);
        }
        maxRows += info1.m_numConstraintRows;
    }
    // The pool takes its worst-case size before any row is filled, since ConvertJoint and getInfo2
    // write through plain pointers into it. Growing it midway would leave them pointing at freed
    // memory.
    m_tmpSolverNonContactConstraintPool.reserve(maxRows);
    m_tmpSolverNonContactConstraintPool.resizeNoInitialize(maxRows);
    int currentRow = 0;
    for (int i = 0; i < numConstraints; ++i) {
        btTypedConstraint::btConstraintInfo1& info1 = m_tmpConstraintSizesPool[i];
        if (!info1.m_numConstraintRows) continue;
        btTypedConstraint* constraint = constraints[i];
        // Looking a body up can append to the solver body pool, so ConvertJoint is given ids and
        // takes its own pointers once both lookups are done.
        const int idA = getOrInitSolverBody(constraint->getRigidBodyA(), info.m_timeStep);
        const int idB = getOrInitSolverBody(constraint->getRigidBodyB(), info.m_timeStep);
        const bool coneTwist = constraint->getConstraintType() == CONETWIST_CONSTRAINT_TYPE;
        const int rows =
            ConvertJoint(&m_tmpSolverNonContactConstraintPool[currentRow],
                         info1.m_numConstraintRows, constraint, coneTwist, idA, idB, info);
        // The stored count is put right once the true number of rows is known, so it agrees with
        // the pool. A cone twist that used 4 rows is left with a nub of 2.
        if (coneTwist) {
            info1.m_numConstraintRows = rows;
            info1.nub = kConeTwistMaxRows - rows;
        }
        // Moves on by the rows used, not those reserved, so the next joint overwrites the spare
        // ones and the rows stay packed. Two cone twists of 4 rows each reserve 12, fill rows 0 to
        // 3 and 4 to 7, and the final resize leaves 8.
        currentRow += rows;
    }
    m_tmpSolverNonContactConstraintPool.resizeNoInitialize(currentRow);
}

// Bullet's convertJoint (btSequentialImpulseConstraintSolver.cpp, zlib licence), altered to count a
// cone twist's rows once they are made. Returns the rows used.
int ContactSolver::ConvertJoint(btSolverConstraint* rows, int maxRows, btTypedConstraint* constraint,
                                bool coneTwist, int solverBodyIdA, int solverBodyIdB,
                                const btContactSolverInfo& info) {
    const btRigidBody& rbA = constraint->getRigidBodyA();
    const btRigidBody& rbB = constraint->getRigidBodyB();
    const btSolverBody* bodyAPtr = &m_tmpSolverBodyPool[solverBodyIdA];
    const btSolverBody* bodyBPtr = &m_tmpSolverBodyPool[solverBodyIdB];

    // A joint may ask for more iterations than the rest. The largest request is kept in the base
    // class so that the outer loop runs long enough, and each row carries its own count for
    // solveSingleIteration to test.
    const int overrideIterations = constraint->getOverrideNumSolverIterations() > 0
                                       ? constraint->getOverrideNumSolverIterations()
                                       : info.m_numIterations;
    if (overrideIterations > m_maxOverrideNumSolverIterations)
        m_maxOverrideNumSolverIterations = overrideIterations;

    // Clears all reserved rows, not just the used ones, since the number used is unknown until
    // getInfo2 has run. The pool's memory is uninitialised, and the next joint's leftovers may lie
    // in it.
    for (int j = 0; j < maxRows; ++j) {
        std::memset(&rows[j], 0, sizeof(btSolverConstraint));
        // A row has no limits unless the joint sets some in getInfo2. This has to follow the
        // memset, which would otherwise leave both at zero and hold the row's impulse there.
        rows[j].m_lowerLimit = -SIMD_INFINITY;
        rows[j].m_upperLimit = SIMD_INFINITY;
        rows[j].m_appliedImpulse = 0.f;
        rows[j].m_appliedPushImpulse = 0.f;
        rows[j].m_solverBodyIdA = solverBodyIdA;
        rows[j].m_solverBodyIdB = solverBodyIdB;
        rows[j].m_overrideNumSolverIterations = overrideIterations;
    }

    btTypedConstraint::btConstraintInfo2 info2;
    info2.fps = 1.f / info.m_timeStep;
    info2.erp = info.m_erp;
    // The joint writes straight into the solver rows: each pointer aims at a field of the first
    // row, and rowskip is the distance in scalars to the same field of the next. For a row of 160
    // bytes and 4-byte scalars that would be 40. The rows must therefore lie side by side.
    info2.m_J1linearAxis = rows->m_contactNormal1;
    info2.m_J1angularAxis = rows->m_relpos1CrossNormal;
    info2.m_J2linearAxis = rows->m_contactNormal2;
    info2.m_J2angularAxis = rows->m_relpos2CrossNormal;
    info2.rowskip = sizeof(btSolverConstraint) / sizeof(btScalar);
    info2.m_constraintError = &rows->m_rhs;
    rows->m_cfm = info.m_globalCfm;
    info2.m_damping = info.m_damping;
    info2.cfm = &rows->m_cfm;
    info2.m_lowerLimit = &rows->m_lowerLimit;
    info2.m_upperLimit = &rows->m_upperLimit;
    info2.m_numIterations = info.m_numIterations;
    // Also works out a cone twist's angles, so the swing and twist flags read below are valid only
    // after this call.
    constraint->getInfo2(&info2);

    int used = maxRows;
    if (coneTwist) {
        auto* c = static_cast<btConeTwistConstraint*>(constraint);
        // Has to count exactly as getInfo2 lays the rows out. Swing active with both spans below
        // the threshold and twist inactive gives 3 + 2 = 5; one span at or above it gives 4.
        // Counting too few drops a limit, too many solves an empty row.
        used = 3;
        if (c->getSolveSwingLimit()) {
            ++used;
            if (c->getSwingSpan1() < c->getFixThresh() && c->getSwingSpan2() < c->getFixThresh())
                ++used;
        }
        if (c->getSolveTwistLimit()) ++used;
    }

    for (int j = 0; j < used; ++j) {
        btSolverConstraint& row = rows[j];
        // Caps both limits at the breaking impulse, so a joint cannot hold more than it would
        // break at. With a threshold of 50, an unlimited row becomes -50 to 50, while a limit of
        // 20 stays.
        if (row.m_upperLimit >= constraint->getBreakingImpulseThreshold())
            row.m_upperLimit = constraint->getBreakingImpulseThreshold();
        if (row.m_lowerLimit <= -constraint->getBreakingImpulseThreshold())
            row.m_lowerLimit = -constraint->getBreakingImpulseThreshold();
        // For joint rows this field holds the joint itself, where a normal row holds its contact
        // point; code that reads it has to know which pool the row came from.
        row.m_originalContactPoint = constraint;
        row.m_angularComponentA = rbA.getInvInertiaTensorWorld() * row.m_relpos1CrossNormal *
                                  rbA.getAngularFactor();
        row.m_angularComponentB = rbB.getInvInertiaTensorWorld() * row.m_relpos2CrossNormal *
                                  rbB.getAngularFactor();
        {
            const btVector3 iMJlA = row.m_contactNormal1 * rbA.getInvMass();
            const btVector3 iMJaA = rbA.getInvInertiaTensorWorld() * row.m_relpos1CrossNormal;
            const btVector3 iMJlB = row.m_contactNormal2 * rbB.getInvMass();
            const btVector3 iMJaB = rbB.getInvInertiaTensorWorld() * row.m_relpos2CrossNormal;
            // Sums how readily both bodies give way along the row, linear and angular; its inverse
            // is the effective mass. If neither body can respond the sum is about zero, and the
            // row gets an effective mass of 0 instead of a division by zero.
            btScalar sum = iMJlA.dot(row.m_contactNormal1);
            sum += iMJaA.dot(row.m_relpos1CrossNormal);
            sum += iMJlB.dot(row.m_contactNormal2);
            sum += iMJaB.dot(row.m_relpos2CrossNormal);
            const btScalar fsum = btFabs(sum);
            const btScalar sorRelaxation = 1.f;
            row.m_jacDiagABInv = fsum > SIMD_EPSILON ? sorRelaxation / sum : 0.f;
        }
        {
            const btVector3 zero(0, 0, 0);
            const btVector3 forceA = bodyAPtr->m_originalBody ? bodyAPtr->m_externalForceImpulse : zero;
            const btVector3 torqueA = bodyAPtr->m_originalBody ? bodyAPtr->m_externalTorqueImpulse : zero;
            const btVector3 forceB = bodyBPtr->m_originalBody ? bodyBPtr->m_externalForceImpulse : zero;
            const btVector3 torqueB = bodyBPtr->m_originalBody ? bodyBPtr->m_externalTorqueImpulse : zero;
            const btScalar vel1Dotn =
                row.m_contactNormal1.dot(rbA.getLinearVelocity() + forceA) +
                row.m_relpos1CrossNormal.dot(rbA.getAngularVelocity() + torqueA);
            const btScalar vel2Dotn =
                row.m_contactNormal2.dot(rbB.getLinearVelocity() + forceB) +
                row.m_relpos2CrossNormal.dot(rbB.getAngularVelocity() + torqueB);
            const btScalar relVel = vel1Dotn + vel2Dotn;
            const btScalar restitution = 0.f;
            // Until here m_rhs holds the position error that getInfo2 wrote; below it is
            // overwritten with the target impulse. An error of 0.3, a relative speed of 0.1,
            // damping 1 and effective mass 2 give 0.6 - 0.2 = 0.4.
            const btScalar positionalError = row.m_rhs;
            const btScalar velocityError = restitution - relVel * info2.m_damping;
            const btScalar penetrationImpulse = positionalError * row.m_jacDiagABInv;
            const btScalar velocityImpulse = velocityError * row.m_jacDiagABInv;
            row.m_rhs = penetrationImpulse + velocityImpulse;
            row.m_appliedImpulse = 0.f;
        }
    }
    return used;
}

// Tells whether the loop below gives the same result as Bullet's for this setup. It does not
// shuffle rows or interleave friction with contacts, and it matches only the scalar row functions;
// otherwise the whole iteration goes to the base class.
bool ContactSolver::CoversMode(int solverMode) const {
    return !(solverMode & SOLVER_RANDMIZE_ORDER) &&
           !(solverMode & SOLVER_INTERLEAVE_CONTACT_AND_FRICTION_CONSTRAINTS) &&
           m_resolveSingleConstraintRowGeneric == scalarGeneric_ &&
           m_resolveSingleConstraintRowLowerLimit == scalarLowerLimit_;
}

// Works out once per body which products ApplyTo may leave out. kinds_ runs parallel to the solver
// body pool and is indexed by solver body id, so it must be redone whenever the pool changes size.
void ContactSolver::ClassifyBodies() {
    const int n = m_tmpSolverBodyPool.size();
    kinds_.resizeNoInitialize(n);
    for (int i = 0; i < n; ++i) {
        const btSolverBody& b = m_tmpSolverBodyPool[i];
        std::uint8_t kind = kGeneral;
        // The missing body is tested first because the inertia is read through it. Both inverse
        // mass and inertia must be zero: a body whose linear factor is zero but which can still
        // turn is not fixed, and ends up as general. So does one with unit linear factor and an
        // angular factor of (0, 1, 0).
        if (!b.m_originalBody ||
            (Equals(b.m_invMass, btScalar(0)) &&
             IsZero(b.m_originalBody->getInvInertiaTensorWorld()))) {
            kind = kFixed;
        } else if (Equals(b.m_linearFactor, btScalar(1))) {
            if (Equals(b.m_angularFactor, btScalar(1)))
                kind = kUnitFactors;
            else if (Equals(b.m_angularFactor, btScalar(0)))
                kind = kNoRotation;
        }
        kinds_[i] = kind;
    }
}

// Runs one pass over the rows: joints, then contacts, then friction, then rolling. The order
// matters, since each row sees the velocities left by those before it and the friction limits use
// the normal impulses of this same pass. Returns the largest squared residual, which tells the
// caller how far from settled the group is.
btScalar ContactSolver::solveSingleIteration(int iteration, btCollisionObject** bodies,
                                             int numBodies, btPersistentManifold** manifolds,
                                             int numManifolds, btTypedConstraint** constraints,
                                             int numConstraints, const btContactSolverInfo& info,
                                             btIDebugDraw* debugDrawer) {
    if (!CoversMode(info.m_solverMode)) {
        return btSequentialImpulseConstraintSolver::solveSingleIteration(
            iteration, bodies, numBodies, manifolds, numManifolds, constraints, numConstraints,
            info, debugDrawer);
    }
    // The bodies' factors and masses stay as they are through a group's iterations.
    if (iteration == 0 || kinds_.size() != m_tmpSolverBodyPool.size()) ClassifyBodies();
    btSolverBody* pool = Data(m_tmpSolverBodyPool);
    const std::uint8_t* kinds = Data(kinds_);

    // Bullet's row with an upper and a lower limit.
    auto generic = [&pool, &kinds](btSolverConstraint& c) {
        btSolverBody& a = pool[c.m_solverBodyIdA];
        btSolverBody& b = pool[c.m_solverBodyIdB];
        btScalar deltaImpulse = Unclamped(a, b, c);
        const btScalar sum = btScalar(c.m_appliedImpulse) + deltaImpulse;
        // The limits hold for the accumulated impulse, not for the change. With 3 applied, a
        // change of -5 and a lower limit of 0, the sum is -2, so the change is cut to -3 and the
        // total becomes 0. A later pass can thus take back what an earlier one gave.
        if (sum < c.m_lowerLimit) {
            deltaImpulse = c.m_lowerLimit - c.m_appliedImpulse;
            c.m_appliedImpulse = c.m_lowerLimit;
        } else if (sum > c.m_upperLimit) {
            deltaImpulse = c.m_upperLimit - c.m_appliedImpulse;
            c.m_appliedImpulse = c.m_upperLimit;
        } else {
            c.m_appliedImpulse = sum;
        }
        const btScalar residual = Finish(a, kinds[c.m_solverBodyIdA], b,
                                         kinds[c.m_solverBodyIdB], c, deltaImpulse);
        return residual * residual;
    };

    btScalar leastSquaresResidual = 0.f;
    const int numNonContact = m_tmpSolverNonContactConstraintPool.size();
    // Rows are visited through the order array, as Bullet does. A row whose own iteration count is
    // used up is passed over and keeps its impulse.
    for (int j = 0; j < numNonContact; ++j) {
        btSolverConstraint& c =
            m_tmpSolverNonContactConstraintPool[m_orderNonContactConstraintPool[j]];
        if (iteration < c.m_overrideNumSolverIterations)
            leastSquaresResidual = btMax(leastSquaresResidual, generic(c));
    }
    // Past the normal count, only joints that asked for more iterations go on; contacts and
    // friction have had theirs.
    if (iteration >= info.m_numIterations) return leastSquaresResidual;

    // Bullet's solvers of old, kept for constraints that ask for them (ours do not).
    for (int j = 0; j < numConstraints; ++j) {
        if (!constraints[j]->isEnabled()) continue;
        const int idA = getOrInitSolverBody(constraints[j]->getRigidBodyA(), info.m_timeStep);
        const int idB = getOrInitSolverBody(constraints[j]->getRigidBodyB(), info.m_timeStep);
        constraints[j]->solveConstraintObsolete(m_tmpSolverBodyPool[idA], m_tmpSolverBodyPool[idB],
                                                info.m_timeStep);
    }
    // The lookups above can add solver bodies, which may move the pool and leave kinds_ too short.
    // Both pointers are taken again; the lambda holds them by reference, so its later calls see
    // the new values.
    if (kinds_.size() != m_tmpSolverBodyPool.size()) {
        ClassifyBodies();
        kinds = Data(kinds_);
    }
    pool = Data(m_tmpSolverBodyPool);

    // Contacts push only: Bullet's row with a lower limit alone.
    const int numContacts = m_tmpSolverContactConstraintPool.size();
    for (int j = 0; j < numContacts; ++j) {
        btSolverConstraint& c = m_tmpSolverContactConstraintPool[m_orderTmpConstraintPool[j]];
        btSolverBody& a = pool[c.m_solverBodyIdA];
        btSolverBody& b = pool[c.m_solverBodyIdB];
        btScalar deltaImpulse = Unclamped(a, b, c);
        const btScalar sum = btScalar(c.m_appliedImpulse) + deltaImpulse;
        // The same clamp as above with one test fewer. The total normal impulse left here sets the
        // friction limits further down.
        if (sum < c.m_lowerLimit) {
            deltaImpulse = c.m_lowerLimit - c.m_appliedImpulse;
            c.m_appliedImpulse = c.m_lowerLimit;
        } else {
            c.m_appliedImpulse = sum;
        }
        const btScalar residual = Finish(a, kinds[c.m_solverBodyIdA], b,
                                         kinds[c.m_solverBodyIdB], c, deltaImpulse);
        leastSquaresResidual = btMax(leastSquaresResidual, residual * residual);
    }

    const int numFriction = m_tmpSolverContactFrictionConstraintPool.size();
    for (int j = 0; j < numFriction; ++j) {
        btSolverConstraint& c =
            m_tmpSolverContactFrictionConstraintPool[m_orderFrictionConstraintPool[j]];
        const btScalar totalImpulse =
            m_tmpSolverContactConstraintPool[c.m_frictionIndex].m_appliedImpulse;
        // Friction can hold at most its coefficient times the current normal impulse: 0.5 and 4
        // give limits of -2 and 2. Where the contact carries nothing the row is not solved in this
        // pass.
        if (totalImpulse > btScalar(0)) {
            c.m_lowerLimit = -(c.m_friction * totalImpulse);
            c.m_upperLimit = c.m_friction * totalImpulse;
            leastSquaresResidual = btMax(leastSquaresResidual, generic(c));
        }
    }

    const int numRolling = m_tmpSolverContactRollingFrictionConstraintPool.size();
    for (int j = 0; j < numRolling; ++j) {
        btSolverConstraint& c = m_tmpSolverContactRollingFrictionConstraintPool[j];
        const btScalar totalImpulse =
            m_tmpSolverContactConstraintPool[c.m_frictionIndex].m_appliedImpulse;
        if (totalImpulse > btScalar(0)) {
            // As for friction, but the limit does not grow beyond the coefficient itself. With
            // 0.1, a normal impulse of 0.5 allows 0.05, and one of 4 allows 0.1 instead of 0.4.
            // These rows are taken in pool order, without an order array.
            btScalar magnitude = c.m_friction * totalImpulse;
            if (magnitude > c.m_friction) magnitude = c.m_friction;
            c.m_lowerLimit = -magnitude;
            c.m_upperLimit = magnitude;
            leastSquaresResidual = btMax(leastSquaresResidual, generic(c));
        }
    }
    return leastSquaresResidual;
}

}  // namespace engine::detail
