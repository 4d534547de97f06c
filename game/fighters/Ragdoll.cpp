/*
 * Switches a figure from animation to physics. OnStart collects the rigid bodies at and below this
 * object into rb and parks them as kinematic with their colliders off, so they do not disturb the
 * animated figure. Activate, reached through the W key or by name from scene data, wakes those
 * bodies, takes the root's own body, collider and steering out of play and pushes one bone. It
 * relies on the list from OnStart: with rb empty no bone is woken.
 */
#include "game/fighters/Ragdoll.h"

#include "engine/anim/Animator.h"
#include "engine/data/Registry.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/SpriteRenderer.h"
#include "game/fighters/PlayerController.h"
#include "game/match/GameController.h"

namespace game {

using namespace engine;

namespace {

// Visits the colliders on this one object only; those on a child are reached when the child has a
// body of its own in rb.
template <class Fn>
void ForEachCollider(SceneObject& object, Fn fn) {
    for (const auto& c : object.Components())
        if (auto* collider = ComponentCast<Collider>(c.get())) fn(*collider);
}

}  // namespace

void Ragdoll::OnStart() {
    std::vector<RigidBody*> bodies;
    GetComponentsInChildren<RigidBody>(bodies);
    rb.clear();
    for (RigidBody* body : bodies) {
        rb.emplace_back(body);
        body->SetKinematic(true);
        ForEachCollider(body->GetObject(), [](Collider& c) { c.SetEnabled(false); });
    }
}

void Ragdoll::OnFrame() {
    if (Input::GetKeyDown(Key::W)) Activate();
}

void Ragdoll::Activate() {
    SceneObject& root = GetTransform().Root().GetObject();
    if (Collider* c = root.GetComponent<Collider>()) c->SetEnabled(false);
    if (RigidBody* body = root.GetComponent<RigidBody>()) Destroy(body);

    // Refs that still read as set once the player's object is gone read as missing here.
    PlayerController* player = PlayerController::player.Get();
    Collider* playerCollider = player ? player->GetObject().GetComponent<Collider>() : nullptr;
    for (const Ref<RigidBody>& ref : rb) {
        RigidBody* body = ref.Get();
        if (!body) continue;
        body->SetKinematic(false);
        ForEachCollider(body->GetObject(), [&](Collider& c) {
            c.SetEnabled(true);
            // The limp bones do not block the player, whose collider passes through them.
            if (playerCollider) Physics::IgnoreCollision(&c, playerCollider, true);
        });
    }
    // An enabled animator would keep writing its poses over what physics computes for the bones.
    if (Animator* a = GetComponent<Animator>()) a->SetEnabled(false);

    // No more steering: the fighter's MovingControl stays, in the roster and with its hand.
    if (PlayerController* steering = root.GetComponent<PlayerController>()) Destroy(steering);

    if (SpriteRenderer* sprite = root.GetComponentInChildren<SpriteRenderer>()) sprite->SetEnabled(false);

    // With no bones there is no valid index to draw below.
    if (rb.empty()) return;
    RigidBody* pushed = rb[static_cast<std::size_t>(Random::Range(0, static_cast<int>(rb.size())))].Get();
    const float u = Random::Range(-1.0f, 1.0f);
    const float v = Random::Range(-1.0f, 1.0f);
    const float w = Random::Range(-1.0f, 1.0f);
    const GameController* gc = GameController::gController.Get();
    const float force = gc ? gc->mods.modForceBody : 0.0f;
    // Normalizing leaves only the direction random: a draw of (0.3, 0, 0.4) becomes (0.6, 0, 0.8),
    // and a modForceBody of 10 makes that an impulse of (6, 0, 8). Without a GameController the
    // force is zero.
    if (pushed) pushed->AddForce(Vector3{u, v, w}.Normalized() * force, ForceMode::Impulse);
}

void Ragdoll::Register(Registry& r) { r.Component<Ragdoll>("Ragdoll").Method("Activate", &Ragdoll::Activate); }

}  // namespace game
