/*
 * Answers match events by making message objects from templates and counts those actually made.
 * The start message goes straight to Show, while the hit and aim messages share ShowCombat and its
 * limit of one per frame.
 */
#include "game/ui/MatchMessages.h"

#include "engine/data/Registry.h"

namespace game {

using namespace engine;

void MatchMessages::OnCreate() { MatchEvents::Subscribe(*this, *this); }

void MatchMessages::OnCountdownEnded() { shown_.started += Show(started) ? 1 : 0; }
void MatchMessages::OnPlayerCountedHit() { shown_.countedHit += ShowCombat(countedHit) ? 1 : 0; }
void MatchMessages::OnPlayerAimed() { shown_.aimed += ShowCombat(aimed) ? 1 : 0; }

bool MatchMessages::Show(const Template& message) {
    // A disabled or hidden HUD shows no messages. The message places itself over the player once
    // it is made.
    if (!message || !IsActiveAndEnabled()) return false;
    return Instantiate(message, Vector3{}, Quaternion::Identity()) != nullptr;
}

bool MatchMessages::ShowCombat(const Template& message) {
    const std::uint64_t frame = Time::FrameCount();
    // The frame is marked as used only after a message was made, so a failed attempt leaves room
    // for the other combat message in the same frame.
    if (frame == combatFrame_ || !Show(message)) return false;
    combatFrame_ = frame;
    return true;
}

void MatchMessages::Register(Registry& r) {
    r.Component<MatchMessages>("MatchMessages")
        .Field("started", &MatchMessages::started)
        .Field("countedHit", &MatchMessages::countedHit)
        .Field("aimed", &MatchMessages::aimed);
}

}  // namespace game
