/*
 * Follows the player's fighter at a fixed offset scaled by camDist. OnStart measures the offset,
 * and OnAfterFrame rebuilds the goal position from it. A growth event only starts a routine that
 * changes camDist over later frames, so the follow step alone moves the camera.
 */
#include "game/camera/CamController.h"

#include "engine/data/Registry.h"
#include "game/fighters/MovingControl.h"
#include "game/fighters/PlayerController.h"
#include "game/match/GameController.h"

namespace game {

using namespace engine;

void CamController::OnCreate() {
    tr = &GetTransform();
    cam = this;
    MatchEvents::Subscribe(*this, *this);
}

void CamController::OnDestroy() { MatchEvents::Unsubscribe(*this); }

void CamController::OnFighterGrew(MovingControl& fighter) {
    if (!fighter.isEnemy) StartRoutine(SetNewCamDist());
}

void CamController::OnStart() {
    PlayerController* player = PlayerController::player.Get();
    if (!player) return;
    const Vector3 camera = GetTransform().Position();
    const Vector3 target = player->GetTransform().Position();
    dist = target - camera;
    if (GameController* gc = GameController::gController.Get()) gc->DistMod = Vector3::Distance(camera, target);
}

void CamController::OnAfterFrame() {
    PlayerController* player = PlayerController::player.Get();
    Transform* self = tr.Get();
    if (!player || !self) return;
    // Scaling changes the offset's length, not its direction: dist (0, -10, 10) at camDist 1.2
    // puts the goal at the player plus (0, 12, -12).
    const Vector3 goal = player->GetTransform().Position() - dist * camDist;
    const float k = Mathf::Clamp01(camSpeed);
    const Vector3 old = self->Position();
    // At k = 1 the blend is the goal itself; writing it directly keeps the rounding of
    // old + (goal - old) out of a camera meant to sit exactly on its offset.
    self->SetPosition(k >= 1.0f ? goal : old + (goal - old) * k);
}

Routine CamController::SetNewCamDist() {
    const float start = camDist;
    // With camDist 1, maxCamMod 1.5 and maxCamDist 1.2, the product 1.5 is cut to 1.2; with both
    // limits at their default 1, goal equals start.
    const float goal = Mathf::Clamp(maxCamMod * camDist, 0.0f, maxCamDist);
    float i = 0.0f;
    while (i < 1.0f) {
        camDist = start + (goal - start) * i;
        i += Time::DeltaTime();
        co_await NextFrame();
    }
}

void CamController::Register(Registry& r) {
    // camDist is not registered, being running state that starts at 1.
    r.Component<CamController>("CamController")
        .Field("camSpeed", &CamController::camSpeed)
        .Field("maxCamDist", &CamController::maxCamDist)
        .Field("maxCamMod", &CamController::maxCamMod);
}

}  // namespace game
