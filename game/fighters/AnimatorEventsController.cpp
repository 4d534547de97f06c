#include "game/fighters/AnimatorEventsController.h"

#include "engine/data/Registry.h"
#include "game/fighters/MovingControl.h"
#include "game/fighters/PlayerController.h"

namespace game {

using namespace engine;

void AnimatorEventsController::OnStart() {
    Transform* parent = GetTransform().Parent();
    if (!parent) return;
    mc = parent->GetObject().GetComponent<MovingControl>();
    isPlayer = parent->GetObject().GetComponent<PlayerController>() != nullptr;
}

void AnimatorEventsController::Attack() {
    // Throws arrive with the ball; until then the release event has nothing to let go of.
}

void AnimatorEventsController::RegDollActivate() {}

void AnimatorEventsController::Register(Registry& r) {
    r.Component<AnimatorEventsController>("AnimatorEventsController")
        .Method("Attack", &AnimatorEventsController::Attack)
        .Method("RegDollActivate", &AnimatorEventsController::RegDollActivate);
}

}  // namespace game
