#include "game/projectiles/Ball.h"

#include <algorithm>
#include <cstdio>

#include "engine/data/Registry.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/ParticleSystem.h"
#include "game/fighters/MovingControl.h"
#include "game/fighters/PlayerController.h"
#include "game/match/GameController.h"
#include "game/match/MatchEvents.h"

namespace game {

using namespace engine;

void Ball::OnStart() {
    // The first sample is where the arc starts, the hand the ball has just left.
    if (!points.empty()) points.erase(points.begin());
}

void Ball::Aim(const std::vector<Vector3>& arc, Ref<SceneObject> aimed) {
    points = arc;
    target = aimed;
    autoAim = true;
}

void Ball::OnFrame() {
    if (spent_) return;
    if (Log::Wants(LogChannel::Debug)) {
        char line[32];
        std::snprintf(line, sizeof line, "%g", static_cast<double>(dist));
        Log::Debug(line);
    }
    if (!autoAim) return;
    if (ParticleSystem* trail = part.Get()) trail->GetObject().SetActive(true);
    Transform& t = GetTransform();
    const Vector3 at = t.Position();
    const float step = speed * Time::DeltaTime();
    if (!points.empty()) {
        const Vector3 f = points.front();
        if (Vector3::Distance(at, {f.x, at.y, f.z}) < dist) {
            // A reached point costs the ball this frame's move.
            points.erase(points.begin());
            return;
        }
        Vector3 v = (f - at).Normalized();
        v.y = 0.0f;
        t.SetPosition(at + v.Normalized() * step);
        return;
    }
    SceneObject* aimed = target.Get();
    if (!aimed) return;  // the target is gone: the ball waits for its timer
    const Vector3 a = aimed->GetTransform().Position() + Vector3{0.0f, kTargetHeight, 0.0f};
    if (Vector3::Distance(at, a) <= dist) {
        CheckAngle(aimed);
        Log::Debug("чек");
        return;
    }
    t.SetPosition(at + (a - at).Normalized() * step);
}

void Ball::OnContact(const Contact& contact) {
    if (spent_) return;
    Log::Debug("hj");
    autoAim = false;
    SceneObject* hit = contact.body ? &contact.body->GetObject() : contact.object;
    const bool released = GetTransform().Parent() == nullptr;
    if (released && hit && hit->GetComponent<MovingControl>()) {
        CheckAngle(hit);
    } else if (released) {
        spent_ = true;
        Destroy(&GetObject());
    }
    if (ParticleSystem* trail = part.Get()) trail->SetEmissionEnabled(false);
    SetEnabled(false);
}

void Ball::CheckAngle(SceneObject* other) {
    if (spent_ || !other) return;
    spent_ = true;
    GameController* gc = GameController::gController.Get();
    const Transform& ot = other->GetTransform();
    Vector3 u = GetTransform().Position() - ot.Position();
    u.y = 0.0f;
    Vector3 f = ot.Forward();
    f.y = 0.0f;
    // "Less than 90 degrees between them" is a positive dot product of the two directions;
    // exactly sideways counts as a hit without rounding in an arc cosine.
    if (Vector3::Dot(u.Normalized(), f.Normalized()) > 0.0f) {
        Physics::IgnoreLayerCollision(kBallLayer, kLimpBodyLayer, true);
        RigidBody* body = GetComponent<RigidBody>();
        if (body) body->SetConstraints(RigidbodyConstraints::None);
        Destroy(&GetObject());
        if (body) body->SetKinematic(false);
        SetEnabled(false);
        if (gc) ++gc->combat.blocks;
        return;
    }
    if (MovingControl* thrower = control.Get(); thrower && !thrower->isEnemy) {
        const bool entersAimedMode = !thrower->typeAttack;
        thrower->typeAttack = true;
        // min of max rather than clamp: a maximum below 0 in the data must not be undefined.
        thrower->distRad = std::min(std::max(thrower->distRad + 1.0f, 0.0f), thrower->maxDistRad);
        if (PlayerController* player = PlayerController::player.Get())
            player->StartRoutine(player->NewRadiusSize());
        // The floating messages: the mode change first, so that on the first hit the player
        // reads what changed rather than a second "hit".
        if (thrower->IsPlayers()) {
            if (entersAimedMode) MatchEvents::PlayerAimed();
            MatchEvents::PlayerCountedHit();
        }
    }
    if (gc) ++gc->combat.hits;
    if (MovingControl* victim = other->GetTransform().Root().GetObject().GetComponentInChildren<MovingControl>())
        victim->DellHp(control);
    Destroy(&GetObject());
}

void Ball::Register(Registry& r) {
    r.Component<Ball>("Ball")
        .Field("part", &Ball::part)
        .Field("dist", &Ball::dist)
        .Field("speed", &Ball::speed);
}

}  // namespace game
