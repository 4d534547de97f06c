/*
 * Gives tests a bare scene with helpers that build slabs, boxes and balls, a stepping call and a
 * recorder of contacts. Constructing PhysicsScene resets the global clock and layer switches, so a
 * test has to set its own layer rules after that. The helpers create objects in the scene and
 * return plain pointers to them. ContactLog is added to an object and fills as Step runs.
 */
#pragma once

// A scene with a physics world, stepped one physics step per frame.

#include <string>
#include <vector>

#include "engine/core/Core.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RigidBody.h"

namespace physics_test {

using namespace engine;

struct PhysicsScene {
    Scene scene;

    PhysicsScene() {
        Time::Reset();
        Physics::ResetLayerCollisions();
    }

    // One frame of exactly one physics step.
    void Step(int steps = 1) {
        for (int i = 0; i < steps; ++i) {
            scene.RunFrame(Time::FixedDeltaTime());
            scene.EndFrame();
        }
    }

    PhysicsWorld& World() { return scene.System<PhysicsWorld>(); }

    // A static 20 x 1 x 20 slab whose top is at y = top.
    SceneObject* Floor(float top = 0.0f, std::string name = "Floor") {
        SceneObject* o = scene.CreateObject(std::move(name));
        // The position is the slab's centre, half its thickness below the top: top = 2 puts it at
        // 1.5, filling y from 1 to 2. No RigidBody is added, which is what keeps it static.
        o->GetTransform().SetPosition({0, top - 0.5f, 0});
        o->AddComponent<BoxCollider>()->size = {20, 1, 20};
        return o;
    }

    SceneObject* Box(std::string name, Vector3 pos, Vector3 size = {1, 1, 1}, float mass = 1.0f) {
        SceneObject* o = scene.CreateObject(std::move(name));
        o->GetTransform().SetPosition(pos);
        o->AddComponent<BoxCollider>()->size = size;
        o->AddComponent<RigidBody>()->mass = mass;
        return o;
    }

    SceneObject* Ball(std::string name, Vector3 pos, float radius = 0.5f, float mass = 1.0f) {
        SceneObject* o = scene.CreateObject(std::move(name));
        o->GetTransform().SetPosition(pos);
        o->AddComponent<SphereCollider>()->radius = radius;
        o->AddComponent<RigidBody>()->mass = mass;
        return o;
    }
};

// Records every contact it is given.
struct ContactEvent {
    std::uint64_t frame;
    Collider* self;
    Collider* other;
    RigidBody* body;
    SceneObject* object;
    bool first;
    Vector3 normal;
};

struct ContactLog : Component {
    // Events pile up in order until a test clears them, so a test that looks for new contacts has
    // to clear first.
    std::vector<ContactEvent> events;
    void OnContact(const Contact& c) override {
        events.push_back(
            {Time::FrameCount(), c.thisCollider, c.collider, c.body, c.object, c.first, c.normal});
    }
    // Counts events, not separate touches: the same object reported on three frames adds three.
    int CountWith(const SceneObject* o) const {
        int n = 0;
        for (auto& e : events) n += e.object == o ? 1 : 0;
        return n;
    }
};

inline RigidBody* Body(SceneObject* o) { return o->GetComponent<RigidBody>(); }
inline Vector3 Pos(SceneObject* o) { return o->GetTransform().Position(); }

}  // namespace physics_test
