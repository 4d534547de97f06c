/*
 * Drives the player's fighter from the stick and sizes the ring that shows its attack radius.
 * OnCreate fetches the MovingControl that the other methods work through and publishes this
 * instance as the shared player reference. Physics steps of a started match then pass the stick on
 * to Moving, while NewRadiusSize enlarges the ring over several frames as a routine.
 */
#include "game/fighters/PlayerController.h"

#include "engine/data/Registry.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Joystick.h"
#include "game/fighters/MovingControl.h"
#include "game/match/GameController.h"

namespace game {

using namespace engine;

void PlayerController::OnCreate() {
    _movingControl = GetComponent<MovingControl>();
    player = this;
}

void PlayerController::OnStart() {
    MovingControl* mc = _movingControl.Get();
    SpriteRenderer* ring = radius.Get();
    if (!mc || !ring) return;
    ring->GetTransform().SetLocalScale(Vector3::One() * (mc->distRad * kRingPerRadius));
    if (mc->typeAttack) ring->GetObject().SetActive(true);
}

void PlayerController::OnPhysicsStep() {
    GameController* gc = GameController::gController.Get();
    if (!gc || !gc->isStart) return;
    MovingControl* mc = _movingControl.Get();
    if (!mc) return;
    const Joystick* stick = joy.Get();
    // Without a joystick the direction is zero, which Moving still receives and takes as a request
    // to stand.
    const float h = stick ? stick->Horizontal() : 0.0f;
    const float v = stick ? stick->Vertical() : 0.0f;
    mc->Moving({h, 0.0f, v});
}

Routine PlayerController::NewRadiusSize() {
    MovingControl* mc = _movingControl.Get();
    SpriteRenderer* ring = radius.Get();
    if (!mc || !ring || !(mc->distRad < mc->maxDistRad)) co_return;
    ring->GetObject().SetActive(true);
    Transform& t = ring->GetTransform();
    const Vector3 s0 = t.LocalScale();
    // Growth multiplies the current scale, so two full growths at a modRad of 1.1 give 1.21 times
    // the size.
    const Vector3 s1 = s0 * modRad;
    float i = 0.0f;
    for (;;) {
        if (i >= 1.0f) co_return;
        // The blend takes about half a second; the clamp below makes the last step land on s1 even
        // when i jumps from 0.95 to 1.05.
        i += 2.0f * Time::DeltaTime();
        // After the ring's own object is gone there is nothing left to grow.
        if (!radius) co_return;
        t.SetLocalScale(Vector3::Lerp(s0, s1, Mathf::Clamp01(i)));
        co_await NextFrame();
    }
}

void PlayerController::Register(Registry& r) {
    r.Component<PlayerController>("PlayerController")
        .Field("joy", &PlayerController::joy)
        .Field("radius", &PlayerController::radius)
        .Field("modRad", &PlayerController::modRad);
}

}  // namespace game
