#pragma once

// Fighters that grow, aim and throw balls, in the match scene of MatchFixture.h: a ball template
// built in code (layer 8, kinematic while held, behaviour off until the release), fighters with
// body, capsule, body model, hand and, when asked, the throw arc (start node at the hand, middle
// and last node children of the fighter).

#include <memory>
#include <string>

#include "GameTestSupport.h"
#include "MatchFixture.h"
#include "engine/anim/Animator.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "game/fighters/AnimatorEventsController.h"
#include "game/projectiles/Ball.h"
#include "game/spline/Kq_Spline.h"
#include "game/spline/Kq_SplineHandle.h"
#include "game/spline/Kq_SplineNode.h"

namespace gametest {

using game::AnimatorEventsController;
using game::Ball;

struct BallSettings {
    float speed = 10.0f;
    float dist = 0.3f;
    float scale = 0.3f;
};

inline Template BallTemplate(BallSettings b = {}) {
    return MakeTemplate("Ball", [b](Scene& s) {
        SceneObject* o = s.CreateObject("Ball");
        o->SetLayer(Ball::kBallLayer);
        o->GetTransform().SetLocalScale(Vector3::One() * b.scale);
        auto* body = o->AddComponent<RigidBody>();
        body->isKinematic = true;
        body->useGravity = false;
        o->AddComponent<SphereCollider>();
        auto* ball = o->AddComponent<Ball>();
        ball->speed = b.speed;
        ball->dist = b.dist;
        ball->SetEnabled(false);
        SceneObject* trail = s.CreateObject("Trail", &o->GetTransform());
        ball->part = trail->AddComponent<ParticleSystem>();
        return o;
    });
}

struct FighterRig {
    SceneObject* object = nullptr;
    MovingControl* mc = nullptr;
    RigidBody* body = nullptr;
    Collider* collider = nullptr;
    SceneObject* model = nullptr;
    Animator* anim = nullptr;
    SceneObject* hand = nullptr;
    SceneObject* middle = nullptr;
    SceneObject* last = nullptr;
    game::Kq_Spline* arc = nullptr;
};

struct FighterOptions {
    Vector3 at;
    float yaw = 0.0f;
    int hp = 3;
    bool arc = false;
    bool typeAttack = false;
    float distRad = 6.0f;
    float maxDistRad = 8.0f;
};

inline void AddArcNode(game::Kq_Spline& arc, SceneObject& node) {
    Scene& s = node.GetScene();
    auto* n = node.AddComponent<game::Kq_SplineNode>();
    SceneObject* back = s.CreateObject("Back", &node.GetTransform());
    back->GetTransform().SetLocalPosition({0, 0, -1});
    back->AddComponent<game::Kq_SplineHandle>();
    SceneObject* front = s.CreateObject("Front", &node.GetTransform());
    front->GetTransform().SetLocalPosition({0, 0, 1});
    front->AddComponent<game::Kq_SplineHandle>();
    arc.m_nodeOrder.emplace_back(n);
}

// A fighter made while the scene runs (it joins the roster at its first frame). The hand sits
// 1 unit up and 0.3 ahead of the fighter's origin.
inline FighterRig AddFighter(Scene& scene, const std::string& name, const FighterOptions& o = {}) {
    FighterRig f;
    f.object = scene.CreateObject(name);
    f.object->GetTransform().SetPositionAndRotation(o.at, Quaternion::Euler(0, o.yaw, 0));
    f.body = f.object->AddComponent<RigidBody>();
    f.body->useGravity = false;
    f.collider = f.object->AddComponent<CapsuleCollider>();
    f.model = scene.CreateObject("Model", &f.object->GetTransform());
    f.anim = f.model->AddComponent<Animator>();
    f.anim->SetController(FighterController());
    f.model->AddComponent<AnimatorEventsController>();
    f.hand = scene.CreateObject("Hand", &f.model->GetTransform());
    f.hand->GetTransform().SetLocalPosition({0, 1, 0.3f});
    if (o.arc) {
        SceneObject* arcObject = scene.CreateObject("Arc", &f.object->GetTransform());
        f.arc = arcObject->AddComponent<game::Kq_Spline>();
        SceneObject* start = scene.CreateObject("ArcStart", &f.object->GetTransform());
        start->GetTransform().SetLocalPosition({0, 1, 0.3f});
        AddArcNode(*f.arc, *start);
        f.middle = scene.CreateObject("MiddlePoint", &f.object->GetTransform());
        AddArcNode(*f.arc, *f.middle);
        f.last = scene.CreateObject("LastPoint", &f.object->GetTransform());
        AddArcNode(*f.arc, *f.last);
    }
    f.mc = f.object->AddComponent<MovingControl>();
    f.mc->speed = 4;
    f.mc->speedRot = 10;
    f.mc->hp = o.hp;
    f.mc->sizeMod = 1.2f;
    f.mc->pos = &f.hand->GetTransform();
    f.mc->cdTimeScale = 0.1f;
    f.mc->cdTimeSpawn = 0.1f;
    f.mc->typeAttack = o.typeAttack;
    f.mc->distRad = o.distRad;
    f.mc->maxDistRad = o.maxDistRad;
    if (f.arc) {
        f.mc->curve = f.arc;
        f.mc->middlePoint = f.middle;
        f.mc->lastPoint = f.last;
    }
    return f;
}

// The match scene with a ball template, an aim line on the game controller and an arrow.
struct Arena {
    GameWorld world;
    TempAssets assets;
    std::unique_ptr<MatchScene> m;
    LineRenderer* lr = nullptr;
    SceneObject* arrow = nullptr;

    explicit Arena(BallSettings ball = {}, bool playerBody = true) {
        assets.Write("text/names.txt", "A");
        Physics::ResetLayerCollisions();
        m = std::make_unique<MatchScene>(
            MatchOptions{.maxPlayers = 2, .spawners = 2, .playerBody = playerBody});
        m->gc->ball = BallTemplate(ball);
        lr = m->gc->GetObject().AddComponent<LineRenderer>();
        m->gc->lr = lr;
        arrow = m->scene.CreateObject("Arrow");
        m->gc->arrow = arrow;
        // Out of the way unless a test places it.
        if (m->player) {
            m->player->pos = &m->player->GetTransform();
            m->player->GetTransform().SetPosition({50, 0, 50});
        }
    }
    ~Arena() { Physics::ResetLayerCollisions(); }

    Scene& scene() { return m->scene; }
    // Keeps the match scene's player out of the fight (not in the roster, no balls); call before
    // the first frame.
    void BenchPlayer() { m->player->SetEnabled(false); }
    void Frame(float dt = 1.0f / 60.0f) { m->Frame(dt); }
    void Frames(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) Frame(dt);
    }
    // Frames until the fighter holds a grown ball (at most 2 s); the ball or null.
    Ball* ReadyBall(MovingControl& f, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < static_cast<int>(2.0f / dt) && !f.ball; ++i) Frame(dt);
        return f.ball ? f.ball->GetComponent<Ball>() : nullptr;
    }
    const game::CombatStats& stats() const { return m->gc->combat; }
};

}  // namespace gametest
