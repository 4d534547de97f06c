#include "game/fighters/AnimatorEventsController.h"

#include "engine/anim/Animator.h"
#include "engine/data/Registry.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "game/fighters/MovingControl.h"
#include "game/fighters/PlayerController.h"

namespace game {

using namespace engine;

namespace {

// Every body on `root` and below (inactive objects too when asked), with the colliders on each
// body's own object switched on or off.
void SetBones(SceneObject& root, bool limp, bool includeInactive) {
    std::vector<RigidBody*> bodies;
    root.GetComponentsInChildren<RigidBody>(bodies, includeInactive);
    std::vector<Collider*> colliders;
    for (RigidBody* body : bodies) {
        body->SetKinematic(!limp);
        colliders.clear();
        body->GetObject().GetComponents<Collider>(colliders);
        for (Collider* c : colliders) c->SetEnabled(limp);
    }
}

}  // namespace

void AnimatorEventsController::OnStart() {
    Transform* parent = GetTransform().Parent();
    if (parent) mc = parent->GetObject().GetComponent<MovingControl>();
    // While the fighter lives the animation moves the bones and only the fighter's own collider
    // is in the physics.
    SetBones(GetObject(), false, false);
    isPlayer = parent && parent->GetObject().GetComponent<PlayerController>() != nullptr;
}

void AnimatorEventsController::Attack() {
    if (MovingControl* fighter = mc.Get()) fighter->Attack();
}

void AnimatorEventsController::RegDollActivate() {
    // Bones that were inactive at start go limp as well.
    SetBones(GetObject(), true, true);
    if (Animator* a = GetComponent<Animator>()) a->SetEnabled(false);
    if (!isPlayer) Destroy(&GetObject(), kOpponentBodyLifetime);
}

void AnimatorEventsController::Register(Registry& r) {
    r.Component<AnimatorEventsController>("AnimatorEventsController")
        .Method("Attack", &AnimatorEventsController::Attack)
        .Method("RegDollActivate", &AnimatorEventsController::RegDollActivate);
}

}  // namespace game
