// One physics step of worlds shaped like the game's: a match (8 fighters with their animated bone
// bodies, 30 balls in flight, 10 limp bodies of 11 bones), living fighters with jointed bones and
// held balls, a crowd of 256 fighters, and balls settling on the floor until they sleep.

#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <bullet/LinearMath/btAlignedAllocator.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "engine/core/Core.h"
#include "engine/physics/CapsuleBoxCollision.h"
#include "engine/physics/CompoundCollision.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/RoundCollision.h"

using namespace engine;

// Every allocation of the process, C++ and Bullet's own, so that a step can show it makes none.
static std::atomic<long> gAllocs{0};
void* operator new(std::size_t n) {
    ++gAllocs;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

void* CountedBulletAlloc(size_t n) {
    ++gAllocs;
    return std::malloc(n);
}
void BulletFree(void* p) { std::free(p); }
const bool gBulletCounted = [] {
    btAlignedAllocSetCustom(CountedBulletAlloc, BulletFree);
    return true;
}();

constexpr float kArena = 30.0f;  // half size: a 60 x 60 arena

void Static(Scene& s, Vector3 pos, Vector3 size) {
    SceneObject* o = s.CreateObject("Static");
    o->GetTransform().SetPosition(pos);
    o->AddComponent<BoxCollider>()->size = size;
}

void Arena(Scene& s) {
    Static(s, {0, -0.5f, 0}, {2 * kArena, 1, 2 * kArena});
    Static(s, {kArena, 1, 0}, {1, 2, 2 * kArena});
    Static(s, {-kArena, 1, 0}, {1, 2, 2 * kArena});
    Static(s, {0, 1, kArena}, {2 * kArena, 2, 1});
    Static(s, {0, 1, -kArena}, {2 * kArena, 2, 1});
    for (int i = 0; i < 20; ++i)
        Static(s,
               {-24.0f + 12.0f * static_cast<float>(i % 5), 1,
                -18.0f + 12.0f * static_cast<float>(i / 5)},
               {2, 2, 2});
}

// One fixed step of a scene, as the game's loop runs it.
void StepScene(Scene& s) {
    s.RunFrame(Time::FixedDeltaTime());
    s.EndFrame();
}

// The timed loop, with the allocations its steps made (none, on a warm world).
template <class StepFn>
void TimedSteps(benchmark::State& state, StepFn&& step) {
    const long before = gAllocs;
    for (auto _ : state) step();
    state.counters["allocs/step"] =
        static_cast<double>(gAllocs - before) / static_cast<double>(state.iterations());
}

// Steers its fighter around a circle, like MovingControl sets velocities every step.
struct Runner : Component {
    RigidBody* rb = nullptr;
    float phase = 0;
    void OnPhysicsStep() override {
        phase += 0.02f;
        Vector3 dir{std::cos(phase), 0, std::sin(phase)};
        GetTransform().SetRotation(Quaternion::LookRotation(dir));
        Vector3 v = rb->Velocity();
        rb->SetVelocity({dir.x * 5, v.y, dir.z * 5});
    }
};

// Kinematic bone bodies with colliders off, as a living fighter's body model carries them.
void Bones(Scene& s, Transform& parent, int count) {
    Transform* at = &parent;
    for (int i = 0; i < count; ++i) {
        SceneObject* bone = s.CreateObject("Bone", at);
        bone->GetTransform().SetLocalPosition({0, 0.15f, 0});
        bone->AddComponent<CapsuleCollider>(CapsuleColliderDef{.radius = 0.1f, .height = 0.3f})
            ->SetEnabled(false);
        bone->AddComponent<RigidBody>(RigidBodyDef{.isKinematic = true});
        if (i % 3 == 2)
            at = &parent;  // a few limbs rather than one long chain
        else
            at = &bone->GetTransform();
    }
}

SceneObject* Fighter(Scene& s, Vector3 pos, float phase, int bones) {
    SceneObject* f = s.CreateObject("Fighter");
    f->GetTransform().SetPosition(pos);
    f->AddComponent<CapsuleCollider>(
        CapsuleColliderDef{.center = {0, 1, 0}, .radius = 0.4f, .height = 2});
    auto* rb = f->AddComponent<RigidBody>(RigidBodyDef{.mass = 60, .constraints = FreezeRotation});
    auto* run = f->AddComponent<Runner>();
    run->rb = rb;
    run->phase = phase;
    if (bones > 0) Bones(s, f->GetTransform(), bones);
    return f;
}

// A limp body: pelvis, spine, head, two arms and two legs of two parts each (11 bones).
std::vector<RigidBody*> LimpBody(Scene& s, Vector3 pos) {
    std::vector<RigidBody*> bodies;
    auto bone = [&](Vector3 offset, Vector3 size, RigidBody* parent, Vector3 anchor) {
        SceneObject* o = s.CreateObject("Bone");
        o->GetTransform().SetPosition(pos + offset);
        o->AddComponent<BoxCollider>()->size = size;
        auto* rb = o->AddComponent<RigidBody>(RigidBodyDef{.mass = 5});
        if (parent) {
            auto* j = o->AddComponent<CharacterJoint>();
            j->connectedBody = parent;
            j->anchor = anchor;
        }
        bodies.push_back(rb);
        return rb;
    };
    RigidBody* pelvis = bone({0, 1, 0}, {0.4f, 0.2f, 0.2f}, nullptr, {});
    RigidBody* spine = bone({0, 1.3f, 0}, {0.4f, 0.4f, 0.2f}, pelvis, {0, -0.2f, 0});
    bone({0, 1.65f, 0}, {0.2f, 0.2f, 0.2f}, spine, {0, -0.1f, 0});
    for (float side : {-1.0f, 1.0f}) {
        RigidBody* upper =
            bone({side * 0.4f, 1.4f, 0}, {0.3f, 0.1f, 0.1f}, spine, {-side * 0.15f, 0, 0});
        bone({side * 0.75f, 1.4f, 0}, {0.3f, 0.1f, 0.1f}, upper, {-side * 0.15f, 0, 0});
        RigidBody* thigh =
            bone({side * 0.12f, 0.7f, 0}, {0.12f, 0.4f, 0.12f}, pelvis, {0, 0.2f, 0});
        bone({side * 0.12f, 0.25f, 0}, {0.1f, 0.4f, 0.1f}, thigh, {0, 0.2f, 0});
    }
    return bodies;
}

// Keeps the balls in flight and the limp bodies falling, so every step is a busy one.
struct MatchDriver : Component {
    std::vector<RigidBody*> balls;
    std::vector<std::vector<RigidBody*>> limbs;
    int step = 0;
    void OnPhysicsStep() override {
        ++step;
        for (std::size_t i = 0; i < balls.size(); ++i) {
            RigidBody* b = balls[i];
            if (b->Position().y > 0.3f && (step + static_cast<int>(i)) % 60 != 0) continue;
            float a = static_cast<float>(i) * 0.7f + static_cast<float>(step) * 0.01f;
            b->SetPosition({std::cos(a) * 10, 1.5f, std::sin(a) * 10});
            b->SetVelocity({-std::cos(a) * 15, 2, -std::sin(a) * 15});
        }
        if (step % 100 == 0 && !limbs.empty()) {
            std::vector<RigidBody*>& body =
                limbs[static_cast<std::size_t>(step / 100) % limbs.size()];
            for (RigidBody* rb : body) rb->AddForce({0, 30, 0}, ForceMode::Impulse);
        }
    }
};

struct MatchWorld {
    std::unique_ptr<Scene> scene = std::make_unique<Scene>("Match");
    MatchDriver* driver = nullptr;
    MatchWorld(int limpBodies, int ballCount, int bones) {
        Time::Reset();
        Physics::ResetLayerCollisions();
        Arena(*scene);
        for (int i = 0; i < 8; ++i) {
            float a = static_cast<float>(i) * 0.785f;
            Fighter(*scene, {std::cos(a) * 12, 0, std::sin(a) * 12}, a, bones);
        }
        driver = scene->CreateObject("Driver")->AddComponent<MatchDriver>();
        for (int i = 0; i < ballCount; ++i) {
            SceneObject* ball = scene->CreateObject("Ball");
            ball->AddComponent<SphereCollider>()->radius = 0.2f;
            driver->balls.push_back(ball->AddComponent<RigidBody>(RigidBodyDef{.mass = 0.5f}));
            ball->GetTransform().SetPosition({0, 50.0f + static_cast<float>(i), 0});
        }
        for (int i = 0; i < limpBodies; ++i)
            driver->limbs.push_back(
                LimpBody(*scene, {-20.0f + 4.0f * static_cast<float>(i), 0.2f, 20}));
    }
    void Step() { StepScene(*scene); }
};

void BM_PhysicsStepMatch(benchmark::State& state) {
    MatchWorld w(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                 static_cast<int>(state.range(2)));
    for (int i = 0; i < 200; ++i) w.Step();  // past the first landings
    TimedSteps(state, [&] { w.Step(); });
    int sleeping = 0;
    for (auto& body : w.driver->limbs)
        for (RigidBody* rb : body) sleeping += rb->IsSleeping() ? 1 : 0;
    state.counters["sleepingBones"] = sleeping;
    auto& world = w.scene->System<PhysicsWorld>();
    state.counters["bodies"] = world.BodiesInWorld();
    state.counters["pairs"] = world.TouchingPairs();
}
// Limp bodies, balls in flight, bone bodies per fighter: the match, then each part alone.
BENCHMARK(BM_PhysicsStepMatch)
    ->Args({10, 30, 11})
    ->Args({0, 0, 0})
    ->Args({10, 0, 0})
    ->Args({0, 30, 0})
    ->Args({0, 0, 11})
    ->ArgNames({"limp", "balls", "bones"})
    ->Unit(benchmark::kMicrosecond);

// Each fighter grows a held ball in its hand, as a fighter does before a throw: a kinematic
// sphere whose object is rescaled every step, over and over.
struct Grower : Component {
    std::vector<Transform*> balls;
    int step = 0;
    void OnPhysicsStep() override {
        ++step;
        const float s = 0.05f + 0.95f * static_cast<float>(step % 30) / 29.0f;
        for (Transform* t : balls) t->SetLocalScale({s, s, s});
    }
};

void BM_PhysicsStepGrowingBalls(benchmark::State& state) {
    MatchWorld w(0, 0, 0);
    auto* grower = w.scene->CreateObject("Grower")->AddComponent<Grower>();
    for (SceneObject* root : w.scene->Roots()) {
        if (root->Name() != "Fighter") continue;
        SceneObject* ball = w.scene->CreateObject("HeldBall", &root->GetTransform());
        ball->GetTransform().SetLocalPosition({0.6f, 1.2f, 0.3f});
        ball->AddComponent<SphereCollider>()->radius = 0.2f;
        ball->AddComponent<RigidBody>(RigidBodyDef{.isKinematic = true});
        grower->balls.push_back(&ball->GetTransform());
    }
    for (int i = 0; i < 100; ++i) w.Step();
    TimedSteps(state, [&] { w.Step(); });
    state.counters["pairs"] = w.scene->System<PhysicsWorld>().TouchingPairs();
}
BENCHMARK(BM_PhysicsStepGrowingBalls)->Unit(benchmark::kMicrosecond);

// The fight as it mostly is: 8 running fighters, each with the 7 animated bone bodies of its
// model (kinematic, colliders off, linked by the 6 joints that hold the limp body together once
// it falls) and a ball growing in its hand, on the arena with its crates and pillars. Nearly
// every body, collider and joint of such a step is one that did not change.
struct BoneAnimator : Component {
    std::vector<Transform*> bones;
    int step = 0;
    void OnPhysicsStep() override {
        ++step;
        const float swing = 20.0f * std::sin(static_cast<float>(step) * 0.2f);
        for (Transform* t : bones) t->SetLocalEulerAngles({swing, 0, 0});
    }
};

void BM_PhysicsStepLivingFighters(benchmark::State& state) {
    MatchWorld w(0, 0, 0);
    auto* grower = w.scene->CreateObject("Grower")->AddComponent<Grower>();
    auto* animator = w.scene->CreateObject("Animator")->AddComponent<BoneAnimator>();
    std::vector<SceneObject*> fighters;
    for (SceneObject* root : w.scene->Roots())
        if (root->Name() == "Fighter") fighters.push_back(root);
    for (SceneObject* f : fighters) {
        Scene& s = *w.scene;
        auto bone = [&](const char* name, Transform& parent, Vector3 at, RigidBody* link) {
            SceneObject* o = s.CreateObject(name, &parent);
            o->GetTransform().SetLocalPosition(at);
            o->AddComponent<CapsuleCollider>(CapsuleColliderDef{.radius = 0.1f, .height = 0.5f})
                ->SetEnabled(false);
            auto* rb = o->AddComponent<RigidBody>(RigidBodyDef{.mass = 0.4f, .isKinematic = true});
            if (link) {
                auto* j = o->AddComponent<CharacterJoint>();
                j->connectedBody = link;
            }
            animator->bones.push_back(&o->GetTransform());
            return rb;
        };
        SceneObject* model = s.CreateObject("Model", &f->GetTransform());
        RigidBody* hips = bone("Hips", model->GetTransform(), {0, 1, 0}, nullptr);
        RigidBody* spine = bone("Spine", hips->GetTransform(), {0, 0.2f, 0}, hips);
        bone("Head", spine->GetTransform(), {0, 0.5f, 0}, spine);
        bone("ArmL", spine->GetTransform(), {-0.3f, 0.4f, 0}, spine);
        RigidBody* arm = bone("ArmR", spine->GetTransform(), {0.3f, 0.4f, 0}, spine);
        bone("LegL", hips->GetTransform(), {-0.15f, 0, 0}, hips);
        bone("LegR", hips->GetTransform(), {0.15f, 0, 0}, hips);
        SceneObject* ball = s.CreateObject("HeldBall", &arm->GetTransform());
        ball->GetTransform().SetLocalPosition({0, -0.5f, 0.2f});
        // The game keeps a held ball from touching its own fighter.
        Physics::IgnoreCollision(ball->AddComponent<SphereCollider>(), f->GetComponent<Collider>());
        ball->GetComponent<SphereCollider>()->radius = 0.2f;
        ball->AddComponent<RigidBody>(RigidBodyDef{.isKinematic = true});
        grower->balls.push_back(&ball->GetTransform());
    }
    for (int i = 0; i < 100; ++i) w.Step();
    TimedSteps(state, [&] { w.Step(); });
    state.counters["bodies"] = w.scene->System<PhysicsWorld>().BodiesInWorld();
    state.counters["pairs"] = w.scene->System<PhysicsWorld>().TouchingPairs();
}
BENCHMARK(BM_PhysicsStepLivingFighters)->Unit(benchmark::kMicrosecond);

void BM_PhysicsStepCrowd(benchmark::State& state) {
    Time::Reset();
    Physics::ResetLayerCollisions();
    Scene scene("Crowd");
    Arena(scene);
    const int bones = static_cast<int>(state.range(0));
    for (int i = 0; i < 256; ++i) {
        float x = -24.0f + 3.0f * static_cast<float>(i % 16) + 0.5f;
        float z = -24.0f + 3.0f * static_cast<float>(i / 16) + 0.5f;
        Fighter(scene, {x, 0, z}, static_cast<float>(i) * 0.37f, bones);
    }
    auto step = [&] { StepScene(scene); };
    for (int i = 0; i < 100; ++i) step();
    TimedSteps(state, step);
    state.counters["bodies"] = scene.System<PhysicsWorld>().BodiesInWorld();
    state.counters["pairs"] = scene.System<PhysicsWorld>().TouchingPairs();
}
// 256 fighters alone, and with 11 animated bone bodies each.
BENCHMARK(BM_PhysicsStepCrowd)->Arg(0)->Arg(11)->Unit(benchmark::kMicrosecond);

// 30 balls dropped onto the arena floor, from 30 steps on (still bouncing and rolling) and from
// 600 on (lain still past the sleeping time): what a ball that has come to
// rest still costs a step, and how many of them the library lets sleep.
void BM_PhysicsStepBallsSettling(benchmark::State& state) {
    Time::Reset();
    Physics::ResetLayerCollisions();
    Scene scene("Balls");
    Arena(scene);
    std::vector<RigidBody*> balls;
    for (int i = 0; i < 30; ++i) {
        SceneObject* ball = scene.CreateObject("Ball");
        ball->AddComponent<SphereCollider>()->radius = 0.2f;
        balls.push_back(ball->AddComponent<RigidBody>(RigidBodyDef{.mass = 0.5f}));
        const float x = -15.0f + 5.0f * static_cast<float>(i % 6);
        const float z = -10.0f + 5.0f * static_cast<float>(i / 6);
        ball->GetTransform().SetPosition({x, 1.0f + 0.1f * static_cast<float>(i % 4), z});
    }
    auto step = [&] { StepScene(scene); };
    for (int i = 0; i < state.range(0); ++i) step();
    // Read before the timed steps, which run long enough for every ball to fall asleep.
    int asleep = 0;
    for (RigidBody* b : balls) asleep += b->IsSleeping() ? 1 : 0;
    TimedSteps(state, step);
    state.counters["asleep"] = asleep;
    int asleepAfter = 0;
    for (RigidBody* b : balls) asleepAfter += b->IsSleeping() ? 1 : 0;
    state.counters["asleepAfter"] = asleepAfter;
    state.counters["pairs"] = scene.System<PhysicsWorld>().TouchingPairs();
}
BENCHMARK(BM_PhysicsStepBallsSettling)->Arg(30)->Arg(600)->Unit(benchmark::kMicrosecond);

// 30 balls resting on the floor, touching it every step: with nobody listening (arg 0, as the
// floor and most fighters in a match) and with a contact handler on every ball (arg 1).
struct ContactCounter : Component {
    int contacts = 0;
    void OnContact(const Contact&) override { ++contacts; }
};
void BM_PhysicsStepRestingContacts(benchmark::State& state) {
    Time::Reset();
    Physics::ResetLayerCollisions();
    Scene scene("Resting");
    Arena(scene);
    for (int i = 0; i < 30; ++i) {
        SceneObject* ball = scene.CreateObject("Ball");
        ball->AddComponent<SphereCollider>()->radius = 0.2f;
        // Resting, then asleep: a sleeping pair still touches, and is still offered each step.
        ball->AddComponent<RigidBody>(RigidBodyDef{.mass = 0.5f});
        // A few components on each, as a fighter has, for a contact to be offered to.
        ball->AddComponent<Component>();
        ball->AddComponent<Component>();
        if (state.range(0) != 0) ball->AddComponent<ContactCounter>();
        const float x = -15.0f + 5.0f * static_cast<float>(i % 6);
        const float z = -10.0f + 5.0f * static_cast<float>(i / 6);
        ball->GetTransform().SetPosition({x, 0.2f, z});
    }
    auto step = [&] { StepScene(scene); };
    for (int i = 0; i < 30; ++i) step();
    TimedSteps(state, step);
    state.counters["pairs"] = scene.System<PhysicsWorld>().TouchingPairs();
}
BENCHMARK(BM_PhysicsStepRestingContacts)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One capsule-box pair as the narrow phase sees it, over poses a fight gives (standing on the
// ground, leaning on a crate's side, lying on it, sunk into it): the routine the world uses,
// then Bullet's GJK/EPA, which the pair fell back on before.
struct CapsuleBoxPoses {
    btCapsuleShape capsule{0.3f, 1.2f};
    btBoxShape box{btVector3(0.6f, 0.6f, 0.6f)};
    btTransform boxPose = btTransform::getIdentity();
    std::vector<btTransform> poses;
    CapsuleBoxPoses() {
        btQuaternion lying;
        lying.setEulerZYX(SIMD_HALF_PI, 0.3f, 0);
        btQuaternion leaning;
        leaning.setEulerZYX(0.2f, 0.7f, 0.1f);
        poses = {btTransform(btQuaternion::getIdentity(), {0.1f, 0.6f + 0.9f - 0.004f, 0.2f}),
                 btTransform(btQuaternion::getIdentity(), {0.6f + 0.3f - 0.01f, 0.3f, 0.1f}),
                 btTransform(lying, {0.0f, 0.6f + 0.3f - 0.003f, 0.1f}),
                 btTransform(leaning, {0.7f, 0.9f, 0.65f}),
                 btTransform(btQuaternion::getIdentity(), {0.2f, 1.2f, -0.1f})};
    }
};

void BM_CapsuleBoxContacts(benchmark::State& state) {
    CapsuleBoxPoses p;
    engine::detail::CapsuleBoxContact out[2];
    std::size_t i = 0;
    for (auto _ : state) {
        const int n =
            engine::detail::CapsuleBoxContacts(p.capsule, p.poses[i], p.box, p.boxPose, 0.02f, out);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(out[0].distance);
        i = i + 1 == p.poses.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_CapsuleBoxContacts);

void BM_CapsuleBoxGjk(benchmark::State& state) {
    CapsuleBoxPoses p;
    std::size_t i = 0;
    for (auto _ : state) {
        btVoronoiSimplexSolver simplex;
        btGjkEpaPenetrationDepthSolver epa;
        btGjkPairDetector gjk(&p.capsule, &p.box, &simplex, &epa);
        btGjkPairDetector::ClosestPointInput input;
        input.m_transformA = p.poses[i];
        input.m_transformB = p.boxPose;
        btPointCollector out;
        gjk.getClosestPoints(input, out, nullptr);
        benchmark::DoNotOptimize(out.m_distance);
        i = i + 1 == p.poses.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_CapsuleBoxGjk);

// A pile of 48 limp-body bones, each one collider off its body's origin (a compound of one
// child), with a few of several children, kept awake on the floor and on each other in a bare
// Bullet world: a step with Bullet's compound routine (0) and with ours (1), which gives the same
// contacts to the bit.
void BM_CompoundPile(benchmark::State& state) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    engine::detail::RegisterCapsuleBox(dispatcher);
    engine::detail::RegisterRoundPairs(dispatcher);
    if (state.range(0)) engine::detail::RegisterCompound(dispatcher);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity({0, -9.81f, 0});
    btBoxShape floorShape(btVector3(20, 0.5f, 20));
    btSphereShape sphere(0.12f);
    btCapsuleShape capsule(0.1f, 0.4f);
    btBoxShape box(btVector3(0.15f, 0.1f, 0.2f));
    btCollisionShape* parts[] = {&sphere, &capsule, &box};
    std::vector<std::unique_ptr<btCompoundShape>> compounds;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    auto add = [&](btCollisionShape* shape, const btTransform& at, btScalar mass) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        bodies.push_back(std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(mass, nullptr, shape, inertia)));
        bodies.back()->setWorldTransform(at);
        if (mass > 0) bodies.back()->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(bodies.back().get());
    };
    add(&floorShape, btTransform(btQuaternion::getIdentity(), {0, -0.5f, 0}), 0);
    for (int i = 0; i < 56; ++i) {
        const auto f = static_cast<btScalar>(i);
        compounds.push_back(std::make_unique<btCompoundShape>(false, 1));
        btCompoundShape* c = compounds.back().get();
        const int children = i < 48 ? 1 : 3;
        for (int k = 0; k < children; ++k)
            c->addChildShape(btTransform(btQuaternion(0.3f * f, 0.2f * k, 0), {0.2f * k, 0.15f, 0}),
                             parts[(i + k) % 3]);
        add(c,
            btTransform(btQuaternion(0.7f * f, 0.4f * f, 0.1f * f),
                        {-1.5f + 0.4f * static_cast<btScalar>(i % 8), 0.3f + 0.25f * f / 8,
                         -1 + 0.35f * static_cast<btScalar>((i / 8) % 6)}),
            0.5f);
    }
    for (int i = 0; i < 200; ++i) world.stepSimulation(0.02f, 0, 0.02f);
    TimedSteps(state, [&] { world.stepSimulation(0.02f, 0, 0.02f); });
    state.counters["manifolds"] = dispatcher.getNumManifolds();
    for (auto& b : bodies) world.removeRigidBody(b.get());
}
BENCHMARK(BM_CompoundPile)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
