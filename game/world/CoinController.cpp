/*
 * Takes a coin from its start to the match's count. OnStart launches Timer and makes the body
 * kinematic; Timer raises veto, and from then on OnFrame checks speed and player until it can
 * start MovingCoin. That routine spins the coin, lifts and fades it, destroys it and counts it.
 * The coinMoving handle keeps a second flight, and so a second count, from starting.
 */
#include "game/world/CoinController.h"

#include <algorithm>

#include "engine/data/Registry.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/MeshRenderer.h"
#include "game/fighters/PlayerController.h"
#include "game/match/GameController.h"
#include "game/match/MatchEvents.h"

namespace game {

using namespace engine;

void CoinController::OnCreate() { rb = GetComponent<RigidBody>(); }

void CoinController::OnStart() {
    StartRoutine(Timer());
    if (RigidBody* body = rb.Get()) body->SetKinematic(true);
}

Routine CoinController::Timer() {
    co_await Wait(kWait);
    veto = true;
}

void CoinController::OnFrame() {
    if (!veto || coinMoving) return;
    const RigidBody* body = rb.Get();
    // The negated less-than makes a coin at exactly kReadySpeed wait, and one whose speed is NaN
    // too.
    if (!body || !(body->Speed() < kReadySpeed)) return;
    const PlayerController* player = PlayerController::player.Get();
    if (!player) return;
    coinMoving = StartRoutine(MovingCoin());
}

MeshRenderer* CoinController::FadingRenderer() const {
    if (MeshRenderer* own = GetComponent<MeshRenderer>()) return own;
    const Transform& t = GetTransform();
    for (int i = 0; i < t.ChildCount(); ++i)
        if (MeshRenderer* r = t.GetChild(i)->GetObject().GetComponentInChildren<MeshRenderer>())
            return r;
    return nullptr;
}

Routine CoinController::MovingCoin() {
    if (RigidBody* body = rb.Get()) {
        // Torque has no effect on a kinematic body, so it is released first; the frozen position
        // axes then let it turn but not drift.
        body->SetKinematic(false);
        body->SetConstraints(
            static_cast<RigidbodyConstraints>(FreezePositionX | FreezePositionY | FreezePositionZ));
        // Drawn into locals: the order of the draws is part of a replayable match.
        const float x = Random::Range(-1.0f, 1.0f);
        const float y = Random::Range(-1.0f, 1.0f);
        const float z = Random::Range(-1.0f, 1.0f);
        body->AddTorque(Vector3{x, y, z} * kSpinTorque, ForceMode::Force);
    }
    co_await Wait(kSpin);

    Transform& self = GetTransform();
    const Vector3 start = self.Position();
    const Vector3 end = start + Vector3{0.0f, kRise, 0.0f};
    MeshRenderer* fade = FadingRenderer();
    const Color from = fade ? fade->GetColor() : Color::White();
    float t = 0.0f;
    for (;;) {
        t += Time::DeltaTime() * 2.0f;
        const float k = std::min(t, 1.0f);
        // The last step lands on the end point itself, exactly kRise above the start.
        self.SetPosition(k >= 1.0f ? end : start + (end - start) * k);
        if (fade) {
            // The target 1 - t sinks while k closes in on it: from alpha 1, t = 0.5 gives 1 + (0.5
            // - 1) * 0.5 = 0.75. Only k is clamped, so a last step at t = 1.1 gives -0.1.
            const float a = from.a + ((1.0f - t) - from.a) * k;
            fade->SetColor({from.r, from.g, from.b, a});
        }
        co_await NextFrame();
        if (t >= 1.0f) break;
    }

    Destroy(&GetObject());
    // Counted before the listeners are told, so a total they read in response includes this coin.
    if (GameController* gc = GameController::gController.Get()) ++gc->coins;
    // The HUD refreshes its counters (UpCanvas) when the match tells of the change.
    MatchEvents::CountersChanged();
}

void CoinController::Register(Registry& r) { r.Component<CoinController>("CoinController"); }

}  // namespace game
