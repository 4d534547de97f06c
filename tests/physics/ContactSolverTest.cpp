// The inline solver against Bullet's own: the same scene stepped in two worlds must give every
// body the same pose and velocities to the bit, in every solver mode, with kinematic bodies,
// frozen rotations and axes, joints and piles of resting and falling bodies.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/physics/ContactSolver.h"

#include "BitRecord.h"

namespace {

using engine::detail::ContactSolver;

struct Options {
    const char* name;
    int solverModeOn;    // added to Bullet's default mode
    int solverModeOff;   // taken from it
    bool splitImpulse;
    bool rollingFriction;
    unsigned seed;
};

// One world of boxes, spheres and capsules over a ground box, a few of them kinematic and
// swept through the pile, some with frozen rotation or a frozen axis, and a chain of joints.
class World {
public:
    // The random parts come from the seed, and two worlds made from the same options run this same
    // code, so they start out alike whichever solver they are given.
    World(std::unique_ptr<btSequentialImpulseConstraintSolver> solver, const Options& o)
        : solver_(std::move(solver)),
          world_(&dispatcher_, &broadphase_, solver_.get(), &config_) {
        world_.setGravity(btVector3(0, -9.81f, 0));
        // Bits are set first and cleared after, so one named in both options ends up off.
        world_.getSolverInfo().m_solverMode |= o.solverModeOn;
        world_.getSolverInfo().m_solverMode &= ~o.solverModeOff;
        world_.getSolverInfo().m_splitImpulse = o.splitImpulse;
        // Above zero, this lets Bullet end its iterations early once the residual is small enough,
        // so the two solvers must also agree on when to stop.
        world_.getSolverInfo().m_leastSquaresResidualThreshold = btScalar(1e-5);
        shapes_.push_back(std::make_unique<btBoxShape>(btVector3(20, 1, 20)));
        Add(0, btTransform(btQuaternion::getIdentity(), btVector3(0, -1, 0)), shapes_.back().get());
        shapes_.push_back(std::make_unique<btBoxShape>(btVector3(0.3f, 0.2f, 0.4f)));
        shapes_.push_back(std::make_unique<btSphereShape>(0.25f));
        shapes_.push_back(std::make_unique<btCapsuleShape>(0.2f, 0.6f));
        std::mt19937 rng(o.seed);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (int i = 0; i < 40; ++i) {
            btCollisionShape* shape = shapes_[1 + i % 3].get();
            // The fixed w of 1.5 keeps the quaternion's length above zero, so it can be normalized
            // whatever is drawn. Four bodies share a layer: the last, body 39, starts at 0.3 +
            // 0.45 * 9 = 4.35.
            btTransform t(btQuaternion(u(rng), u(rng), u(rng), 1.5f).normalized(),
                          btVector3(2.0f * u(rng), 0.3f + 0.45f * static_cast<float>(i / 4),
                                    2.0f * u(rng)));
            // Picks bodies 5, 18 and 31: one capsule, one box and one sphere.
            const bool kinematic = i % 13 == 5;
            btRigidBody* b = Add(kinematic ? 0.0f : 0.5f + 0.1f * static_cast<float>(i % 7), t,
                                 shape);
            b->setFriction(0.3f + 0.05f * static_cast<float>(i % 5));
            b->setRestitution(i % 4 == 0 ? 0.6f : 0.0f);
            if (i % 9 == 2)
                b->setAnisotropicFriction(btVector3(1, 0.5f, 0.2f),
                                          btCollisionObject::CF_ANISOTROPIC_FRICTION |
                                              btCollisionObject::CF_ANISOTROPIC_ROLLING_FRICTION);
            if (o.rollingFriction) {
                b->setRollingFriction(0.02f);
                b->setSpinningFriction(0.01f);
            }
            if (kinematic) {
                b->setCollisionFlags(b->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
                // Made with mass 0, the body was added as a static one and put to sleep. Bullet
                // skips sleeping bodies when it reads kinematic poses, so without this it would
                // not follow its motion state.
                b->setActivationState(DISABLE_DEACTIVATION);
                kinematic_.push_back(b);
            } else if (i % 6 == 1) {
                b->setAngularFactor(btVector3(0, 0, 0));  // a fighter that never tips over
            } else if (i % 6 == 3) {
                b->setAngularFactor(btVector3(0, 1, 0.5f));
            } else if (i % 6 == 4) {
                // Takes no push along y, from gravity or from contacts.
                b->setLinearFactor(btVector3(1, 0, 1));
            } else {
                b->setLinearVelocity(btVector3(u(rng), 0, u(rng)));
            }
        }
        // A limp chain: a cone twist to the world, then cone twists and a hinge between links.
        btRigidBody* previous = nullptr;
        for (int i = 0; i < 5; ++i) {
            btRigidBody* link =
                Add(0.4f, btTransform(btQuaternion::getIdentity(), btVector3(4, 3.0f - 0.5f * i, 0)),
                    shapes_[3].get());
            // Links stand 0.5 apart, and a joint between two of them sits 0.25 above the lower
            // centre and 0.25 below the upper one, so its anchors meet: for link 1 at 2.5 + 0.25 =
            // 3 - 0.25 = 2.75.
            btTransform frame(btQuaternion::getIdentity(), btVector3(0, 0.25f, 0));
            std::unique_ptr<btTypedConstraint> c;
            if (!previous) {
                c = std::make_unique<btConeTwistConstraint>(*link, frame);
            } else if (i == 3) {
                auto h = std::make_unique<btHingeConstraint>(
                    *previous, *link, btVector3(0, -0.25f, 0), btVector3(0, 0.25f, 0),
                    btVector3(1, 0, 0), btVector3(1, 0, 0));
                h->setLimit(-0.5f, 0.8f);
                c = std::move(h);
            } else {
                auto ct = std::make_unique<btConeTwistConstraint>(
                    *previous, *link, btTransform(btQuaternion::getIdentity(), btVector3(0, -0.25f, 0)),
                    frame);
                // The last link's swing spans are under Bullet's threshold: a fixed swing.
                if (i == 4)
                    ct->setLimit(0.02f, 0.03f, 0.3f);
                else
                    ct->setLimit(0.4f, 0.6f, 0.3f);
                c = std::move(ct);
            }
            // True turns off collision between the two joined bodies. Neighbouring links overlap:
            // a capsule reaches 0.3 + 0.2 = 0.5 from its centre, and the centres are only 0.5
            // apart.
            world_.addConstraint(c.get(), true);
            joints_.push_back(std::move(c));
            link->setLinearVelocity(btVector3(1.5f, 0, 0.5f * i));
            previous = link;
        }
    }

    ~World() {
        // Joints go first, while the bodies they refer to are still in place. The bodies then
        // leave the world, which outlives them as a member declared earlier.
        for (auto& j : joints_) world_.removeConstraint(j.get());
        for (auto& b : bodies_) world_.removeRigidBody(b.get());
    }

    void Step(int n) {
        btTransform t;
        t.setIdentity();
        // Here n is the number of the step, not a count of steps to take. The sweep moves 0.05
        // along x each 0.02 s, or 2.5 units a second: from -3 at step 0 to 3 at step 120. The
        // kinematic bodies share this one pose.
        t.setOrigin(btVector3(-3.0f + 0.05f * static_cast<float>(n), 0.3f, 0.5f));
        // The pose goes to the motion state, not the body, so that Bullet reads it within the step
        // and works out from the change the velocity that contacts feel.
        for (btRigidBody* k : kinematic_) k->getMotionState()->setWorldTransform(t);
        world_.stepSimulation(btScalar(0.02), 0, btScalar(0.02));
    }

    const std::vector<std::unique_ptr<btRigidBody>>& Bodies() const { return bodies_; }
    int Awake() const {
        int n = 0;
        for (auto& b : bodies_) n += b->isActive() && !b->isStaticOrKinematicObject();
        return n;
    }

    int Touching() {
        // The dispatcher can hold a manifold for a pair whose bounds overlap but which has no
        // points, so only those with points are counted.
        int n = 0;
        for (int i = 0; i < dispatcher_.getNumManifolds(); ++i)
            n += dispatcher_.getManifoldByIndexInternal(i)->getNumContacts() > 0;
        return n;
    }

private:
    // Mass 0 leaves the inertia zero and makes a static body. The body takes its start pose from
    // the motion state and keeps a pointer to it, so the state must live as long as the body.
    btRigidBody* Add(float mass, const btTransform& t, btCollisionShape* shape) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        motions_.push_back(std::make_unique<btDefaultMotionState>(t));
        btRigidBody::btRigidBodyConstructionInfo info(mass, motions_.back().get(), shape, inertia);
        bodies_.push_back(std::make_unique<btRigidBody>(info));
        world_.addRigidBody(bodies_.back().get());
        return bodies_.back().get();
    }

    btDefaultCollisionConfiguration config_;
    btCollisionDispatcher dispatcher_{&config_};
    btDbvtBroadphase broadphase_;
    // Declared before world_, whose initializer takes this pointer: members are initialized in the
    // order they are declared, not in that of the initializer list.
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    btDiscreteDynamicsWorld world_;
    std::vector<std::unique_ptr<btCollisionShape>> shapes_;
    std::vector<std::unique_ptr<btDefaultMotionState>> motions_;
    std::vector<std::unique_ptr<btRigidBody>> bodies_;
    std::vector<std::unique_ptr<btTypedConstraint>> joints_;
    std::vector<btRigidBody*> kinematic_;
};

using physics_test::Bits;

// Empty when the two bodies agree to the bit; otherwise what differs first.
std::string Difference(const btRigidBody& got, const btRigidBody& want) {
    // Bits tell apart values that print the same: to_string gives six decimals, so a last-bit
    // difference may read as 0.300000 vs 0.300000. An empty string means equal.
    auto vector = [](const char* what, const btVector3& g, const btVector3& w) -> std::string {
        for (int k = 0; k < 3; ++k)
            if (Bits(g[k]) != Bits(w[k]))
                return std::string(what) + "[" + std::to_string(k) + "] " + std::to_string(g[k]) +
                       " vs " + std::to_string(w[k]);
        return {};
    };
    const btTransform& g = got.getWorldTransform();
    const btTransform& w = want.getWorldTransform();
    std::string d = vector("origin", g.getOrigin(), w.getOrigin());
    // Each later check runs only while nothing differs yet, so the message names the first
    // mismatch in this order.
    for (int r = 0; r < 3 && d.empty(); ++r) d = vector("basis row", g.getBasis()[r], w.getBasis()[r]);
    if (d.empty()) d = vector("linear velocity", got.getLinearVelocity(), want.getLinearVelocity());
    if (d.empty()) d = vector("angular velocity", got.getAngularVelocity(), want.getAngularVelocity());
    if (d.empty() && got.getActivationState() != want.getActivationState()) d = "activation";
    return d;
}

TEST(ContactSolver, StepsEveryBodyToTheSameBitsAsBulletsOwnSolver) {
    const Options cases[] = {
        {"default", 0, 0, true, false, 1},
        {"default, another pile", 0, 0, true, false, 7},
        {"without split impulse", 0, 0, false, false, 2},
        {"two friction directions", SOLVER_USE_2_FRICTION_DIRECTIONS, 0, true, false, 3},
        {"rolling friction", 0, 0, true, true, 4},
        {"friction directions kept between steps",
         SOLVER_ENABLE_FRICTION_DIRECTION_CACHING | SOLVER_USE_2_FRICTION_DIRECTIONS |
             SOLVER_DISABLE_VELOCITY_DEPENDENT_FRICTION_DIRECTION,
         0, true, false, 9},
        {"no warm start", 0, SOLVER_USE_WARMSTARTING, true, false, 5},
        {"random order (Bullet's own rows)", SOLVER_RANDMIZE_ORDER, 0, true, false, 6},
        {"interleaved friction (Bullet's own rows)",
         SOLVER_INTERLEAVE_CONTACT_AND_FRICTION_CONSTRAINTS, 0, true, false, 8},
    };
    for (const Options& o : cases) {
        SCOPED_TRACE(o.name);
        // Each case gets new worlds and solvers, so that nothing a solver keeps, such as its
        // random sequence, carries over from one case to the next.
        World bullet(std::make_unique<btSequentialImpulseConstraintSolver>(), o);
        World ours(std::make_unique<ContactSolver>(), o);
        int awakeSeen = 0;
        int manifoldsSeen = 0;
        for (int step = 0; step < 240; ++step) {
            bullet.Step(step);
            ours.Step(step);
            // This is the peak over the steps. With 40 - 3 kinematic + 5 links, 42 bodies can be
            // awake, and more than 30 must have been so at one time.
            awakeSeen = std::max(awakeSeen, ours.Awake());
            manifoldsSeen = std::max(manifoldsSeen, ours.Touching());
            for (size_t i = 0; i < ours.Bodies().size(); ++i) {
                const std::string d = Difference(*ours.Bodies()[i], *bullet.Bodies()[i]);
                ASSERT_TRUE(d.empty()) << "step " << step << ", body " << i << ": " << d;
            }
        }
        // The pile really moved and met: the comparison is not of bodies at rest from the start.
        EXPECT_GT(awakeSeen, 30);
        EXPECT_GT(manifoldsSeen, 30);
    }
}

}  // namespace

namespace {

// A step in which nothing can move still goes through the solver, with no bodies and no rows.
TEST(ContactSolver, AStepWithNothingAwakeSolvesAnEmptyGroup) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    ContactSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    btBoxShape box(btVector3(1, 1, 1));
    btDefaultMotionState motion(btTransform(btQuaternion::getIdentity(), btVector3(0, 0.5f, 0)));
    // Half extents of 1 with centres 0.5 apart make the two boxes overlap, yet a static and a
    // kinematic body produce no contact.
    btRigidBody sweeper(btRigidBody::btRigidBodyConstructionInfo(0, &motion, &box));
    sweeper.setCollisionFlags(sweeper.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    btRigidBody ground(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &box));
    world.addRigidBody(&sweeper);
    world.addRigidBody(&ground);
    for (int i = 0; i < 3; ++i) world.stepSimulation(btScalar(0.02), 0, btScalar(0.02));
    EXPECT_EQ(sweeper.getWorldTransform().getOrigin().y(), 0.5f);
    // Both bodies are declared after the world and so are destroyed first; they must be out of it
    // by then.
    world.removeRigidBody(&ground);
    world.removeRigidBody(&sweeper);
}

}  // namespace
