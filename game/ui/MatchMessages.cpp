#include "game/ui/MatchMessages.h"

#include "engine/data/Registry.h"

namespace game {

using namespace engine;

void MatchMessages::OnCreate() { MatchEvents::Subscribe(*this, *this); }

void MatchMessages::OnCountdownEnded() { Show(started); }
void MatchMessages::OnPlayerCountedHit() { Show(countedHit); }
void MatchMessages::OnPlayerAimed() { Show(aimed); }

void MatchMessages::Show(const Template& message) {
    // A disabled or hidden HUD shows no messages. The message places itself over the player once
    // it is made.
    if (message && IsActiveAndEnabled()) Instantiate(message, Vector3{}, Quaternion::Identity());
}

void MatchMessages::Register(Registry& r) {
    r.Component<MatchMessages>("MatchMessages")
        .Field("started", &MatchMessages::started)
        .Field("countedHit", &MatchMessages::countedHit)
        .Field("aimed", &MatchMessages::aimed);
}

}  // namespace game
