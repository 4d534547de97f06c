#pragma once

#include "engine/core/Core.h"
#include "game/match/MatchEvents.h"

namespace engine {
class Registry;
}

namespace game {

// Copies a floating-message template (one carrying MessageAmmo) at the moments of the match a
// player expects a word over the fighter. A moment without a template shows nothing.
class MatchMessages : public engine::Component, public MatchListener {
public:
    engine::Template started;     // the countdown is over: the fight begins
    engine::Template countedHit;  // the player's ball made a counted hit
    engine::Template aimed;       // the player's fighter entered aimed mode

    void OnCreate() override;
    void OnCountdownEnded() override;
    void OnPlayerCountedHit() override;
    void OnPlayerAimed() override;

    static void Register(engine::Registry& r);

private:
    void Show(const engine::Template& message);
};

}  // namespace game
