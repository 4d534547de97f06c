#pragma once

// Bullet's sequential-impulse solver with its set-up and iterations written out inline. Included only by
// this module's sources: no Bullet type leaves engine/physics.

#include <btBulletDynamicsCommon.h>

#include <cstdint>

namespace engine::detail {

// Bullet solves each constraint row through a function pointer behind a member function, and
// scales every impulse by each body's linear and angular factors. Here the rows are solved in
// the same order with the same arithmetic, inline, and a factor of exactly one (or an angular
// factor of exactly zero) is not multiplied in: the velocities come out the same to the bit.
// A body's and a contact's rows are set up by the same arithmetic in Bullet's order, without its calls.
// A cone twist's angles are worked out once a step instead of twice (Bullet's count of its rows
// works them out, and its rows work them out again from the same poses): its rows are made first
// and counted after.
// Solver modes whose iterations this does not cover (random order, interleaved friction), and a
// Bullet built with its SIMD rows, iterate through Bullet's own code.
class ContactSolver : public btSequentialImpulseConstraintSolver {
public:
    ContactSolver();

protected:
    void convertBodies(btCollisionObject** bodies, int numBodies,
                       const btContactSolverInfo& info) override;
    void convertContacts(btPersistentManifold** manifolds, int numManifolds,
                         const btContactSolverInfo& info) override;
    void convertJoints(btTypedConstraint** constraints, int numConstraints,
                       const btContactSolverInfo& info) override;
    btScalar solveSingleIteration(int iteration, btCollisionObject** bodies, int numBodies,
                                  btPersistentManifold** manifolds, int numManifolds,
                                  btTypedConstraint** constraints, int numConstraints,
                                  const btContactSolverInfo& info,
                                  btIDebugDraw* debugDrawer) override;

private:
    // Bullet's getOrInitSolverBody, its two common answers inline: a body already in this
    // group's pool keeps its index in the companion id, and every static object shares the one
    // fixed body.
    int SolverBody(btCollisionObject& body, btScalar timeStep) {
        const int id = body.getCompanionId();
        if (id >= 0) return id;
        if (m_fixedBodyId >= 0 && body.isStaticObject() && !body.isKinematicObject()) {
            const btRigidBody* rb = btRigidBody::upcast(&body);
            if (!rb || rb->getInvMass() == btScalar(0)) return m_fixedBodyId;
        }
        return getOrInitSolverBody(body, timeStep);
    }
    // Bullet's applyAnisotropicFriction, its test inline.
    static void Anisotropic(btCollisionObject* o, btVector3& direction, int mode) {
        if (o && o->hasAnisotropicFriction(mode)) {
            const btVector3 local = direction * o->getWorldTransform().getBasis() *
                                    o->getAnisotropicFriction();
            direction = o->getWorldTransform().getBasis() * local;
        }
    }
    void ConvertContact(btPersistentManifold* manifold, const btContactSolverInfo& info);
    void SetupContact(btSolverConstraint& c, int idA, int idB, btManifoldPoint& cp,
                      const btContactSolverInfo& info, btScalar& relaxation,
                      const btVector3& relPos1, const btVector3& relPos2);
    void AddFriction(const btVector3& normalAxis, int idA, int idB, int frictionIndex,
                     btManifoldPoint& cp, const btVector3& relPos1, const btVector3& relPos2,
                     btScalar relaxation, const btContactSolverInfo& info,
                     btScalar desiredVelocity = 0., btScalar cfmSlip = 0.);
    int ConvertJoint(btSolverConstraint* rows, int maxRows, btTypedConstraint* constraint,
                     bool coneTwist, int solverBodyIdA, int solverBodyIdB,
                     const btContactSolverInfo& info);
    bool CoversMode(int solverMode) const;
    void ClassifyBodies();

    // How the rows' impulses reach a solver body.
    enum BodyKind : std::uint8_t {
        kFixed = 0,         // no body behind it: nothing is applied
        kUnitFactors = 1,   // linear and angular factors exactly one
        kNoRotation = 2,    // linear factor exactly one, angular factor exactly zero
        kGeneral = 3,       // any other factors: Bullet's products as they stand
    };

    btAlignedObjectArray<std::uint8_t> kinds_;
    btSingleConstraintRowSolver scalarGeneric_;
    btSingleConstraintRowSolver scalarLowerLimit_;
};

}  // namespace engine::detail
