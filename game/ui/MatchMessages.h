#pragma once

#include <cstdint>

#include "engine/core/Core.h"
#include "game/match/MatchEvents.h"

namespace engine {
class Registry;
}

namespace game {

// Copies a floating-message template (one carrying MessageAmmo) at the moments of the match a
// player expects a word over the fighter. A moment without a template shows nothing; of the
// combat moments (a counted hit, aimed mode entered) one frame shows the first only.
class MatchMessages : public engine::Component, public MatchListener {
public:
    engine::Template started;     // the countdown is over: the fight begins
    engine::Template countedHit;  // the player's ball made a counted hit
    engine::Template aimed;       // the player's fighter entered aimed mode

    // Messages made so far at each moment (for the report).
    struct Shown {
        int started = 0;
        int countedHit = 0;
        int aimed = 0;
    };
    const Shown& ShownCounts() const { return shown_; }

    void OnCreate() override;
    void OnCountdownEnded() override;
    void OnPlayerCountedHit() override;
    void OnPlayerAimed() override;

    static void Register(engine::Registry& r);

private:
    // Made a message; false when there was none to make (no template, a hidden HUD).
    bool Show(const engine::Template& message);
    // One combat message a frame: the first counted hit also enters aimed mode, and two words
    // rising from the same spot would be unreadable.
    bool ShowCombat(const engine::Template& message);
    Shown shown_;
    std::uint64_t combatFrame_ = ~std::uint64_t{0};
};

}  // namespace game
