#include "game/world/DestructionControl.h"

#include <string>

#include "engine/data/Registry.h"
#include "engine/nav/NavMeshSurface.h"
#include "engine/nav/NavWorld.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "game/fighters/MovingControl.h"
#include "game/fighters/PlayerController.h"
#include "game/match/GameController.h"
#include "game/projectiles/Ball.h"

namespace game {

using namespace engine;

namespace {

// The ball behind a touching collider: on the collider's object, or on its body's when the
// collider sits on a child of the ball.
const Ball* BallOf(const Contact& c) {
    if (c.object)
        if (const Ball* b = c.object->GetComponent<Ball>()) return b;
    if (c.body) return c.body->GetObject().GetComponent<Ball>();
    return nullptr;
}

}  // namespace

void DestructionControl::OnContact(const Contact& contact) {
    // Only a pair's first step of touching counts; a prop breaks once.
    if (broken_ || !contact.first) return;
    const Ball* ball = BallOf(contact);
    if (!ball) return;
    Break(*ball);
}

void DestructionControl::Break(const Ball& ball) {
    broken_ = true;
    std::string missing;

    for (const Ref<SceneObject>& ref : partsG) {
        // Drawn whether or not the piece is usable: the order of the draws is part of a
        // replayable match.
        SceneObject* piece = ref.Get();
        if (!piece) {
            missing = "a piece of partsG";
        } else {
            piece->SetActive(true);
            piece->GetTransform().SetParent(nullptr, true);
        }
        RigidBody* body = piece ? piece->GetComponent<RigidBody>() : nullptr;
        if (body) body->SetKinematic(false);
        const float x = Random::Range(-1.0f, 1.0f);
        const float y = Random::Range(0.0f, 1.0f);
        const float z = Random::Range(-1.0f, 1.0f);
        if (body) body->AddForce(Vector3{x, y, z} * kPieceImpulse, ForceMode::Impulse);
    }

    const PlayerController* player = PlayerController::player.Get();
    const MovingControl* thrower = ball.control.Get();
    int made = 0;
    if (player && thrower && player->_movingControl.Get() == thrower) {
        if (!coins) {
            missing += missing.empty() ? "coins" : ", coins";
        } else {
            const int n = Random::Range(kMinCoins, kMaxCoins);
            const Vector3 at = GetTransform().Position();
            for (int i = 0; i < n; ++i) {
                SceneObject* coin = Instantiate(coins, at, Quaternion::Identity());
                const float x = Random::Range(-1.0f, 1.0f);
                const float y = Random::Range(1.0f, 2.0f);
                const float z = Random::Range(-1.0f, 1.0f);
                if (!coin) continue;
                ++made;
                if (RigidBody* body = coin->GetComponent<RigidBody>())
                    body->AddForce(Vector3{x, y, z} * kCoinImpulse, ForceMode::Impulse);
            }
        }
    }

    if (SceneObject* debris = parts.Get()) {
        debris->GetTransform().SetParent(nullptr, true);
        debris->SetActive(true);
        Destroy(debris, kDebrisSeconds);
    } else {
        missing += missing.empty() ? "parts" : ", parts";
    }
    if (!missing.empty())
        Log::Error("DestructionControl on '" + GetObject().Name() + "': broke without " + missing +
                   " (the scene must give partsG, coins and parts)");

    // The prop stops blocking at once: later steps of this frame pass through its place, and
    // after this frame the navigation tiles under it are rebuilt without it.
    std::vector<Collider*> own;
    GetObject().GetComponents(own);
    NavWorld* nav = GetScene().FindSystem<NavWorld>();
    for (Collider* c : own) {
        c->SetEnabled(false);
        if (nav && nav->surface && c->navigationStatic) nav->surface->RequestUpdate(*c);
    }

    if (GameController* gc = GameController::gController.Get())
        gc->combat.breaks.push_back({Time::GameTime(), GetObject().Name(),
                                     thrower ? thrower->fighterId : -1,
                                     thrower && thrower->IsPlayers(), made});
    Destroy(&GetObject());
}

void DestructionControl::Register(Registry& r) {
    r.Component<DestructionControl>("DestructionControl")
        .Field("partsG", &DestructionControl::partsG)
        .NonEmpty()
        .Field("coins", &DestructionControl::coins)
        .Required()
        .Field("parts", &DestructionControl::parts)
        .Required();
}

}  // namespace game
