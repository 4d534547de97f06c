#pragma once

#include "engine/core/Core.h"
#include "game/match/MatchEvents.h"

namespace engine {
class Registry;
}

namespace game {

class Health;

// Sits on a fighter and owns the bar that floats over its head.
class HealthController : public engine::Component, public MatchListener {
public:
    engine::Template health;      // the bar template
    engine::Ref<Health> _health;  // the bar made for this fighter; the fighter's death destroys it

    void OnCreate() override;
    void OnStart() override;
    // The death of the fighter this sits on destroys the bar.
    void OnFighterDied(MovingControl& fighter) override;
    // Writes the saved nickname (Base.name) into the bar's nickname label (after the player
    // renamed the fighter).
    void UpdateNick();
    // Passes a lost hit point on to the bar's hearts. Bound in the fighter's data to its
    // MovingControl's onHpLost event, so the hearts follow the hit points.
    void HpChange();

    static void Register(engine::Registry& r);
};

}  // namespace game
