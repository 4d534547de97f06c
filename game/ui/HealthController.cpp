#include "game/ui/HealthController.h"

#include "engine/data/Registry.h"
#include "engine/ui/Text.h"
#include "game/fighters/MovingControl.h"
#include "game/match/Base.h"
#include "game/ui/Health.h"

namespace game {

// No unsubscription in OnDestroy: the fighter's own destruction tells of the death, and this
// component goes in the same batch, possibly first; the list drops it once it is destroyed.
void HealthController::OnCreate() { MatchEvents::Subscribe(*this, *this); }

void HealthController::OnFighterDied(MovingControl& fighter) {
    if (&fighter.GetObject() != &GetObject()) return;
    if (_health) Destroy(&_health->GetObject());
}

void HealthController::UpdateNick() {
    if (Health* bar = _health.Get())
        if (engine::Text* label = bar->nick.Get()) label->SetText(Base::name);
}

void HealthController::Register(engine::Registry& r) {
    r.Component<HealthController>("HealthController").Field("health", &HealthController::health);
}

}  // namespace game
