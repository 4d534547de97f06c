#include "game/ui/HealthController.h"

#include "engine/data/Registry.h"
#include "engine/ui/Text.h"
#include "game/fighters/MovingControl.h"
#include "game/match/Base.h"
#include "game/ui/Health.h"

namespace game {

using namespace engine;

// No unsubscription in OnDestroy: the fighter's own destruction tells of the death, and this
// component goes in the same batch, possibly first; the list drops it once it is destroyed.
void HealthController::OnCreate() { MatchEvents::Subscribe(*this, *this); }

void HealthController::OnStart() {
    // A fighter may go without a bar (tests, tools); the death handling copes with none.
    if (!health) return;
    SceneObject* bar = Instantiate(health, Vector3::Zero(), Quaternion::Identity());
    if (!bar) return;
    Health* h = bar->GetComponent<Health>();
    _health = h;
    if (h) h->target = &GetTransform();
}

void HealthController::OnFighterDied(MovingControl& fighter) {
    if (&fighter.GetObject() != &GetObject()) return;
    if (_health) Destroy(&_health->GetObject());
}

void HealthController::UpdateNick() {
    if (Health* h = _health.Get())
        if (h->nick) h->nick->SetText(Base::name);
}

void HealthController::HpChange() {
    if (Health* h = _health.Get()) h->HpChange();
}

void HealthController::Register(Registry& r) {
    r.Component<HealthController>("HealthController")
        .Field("health", &HealthController::health)
        .Method("UpdateNick", &HealthController::UpdateNick)
        .Method("HpChange", &HealthController::HpChange);
}

}  // namespace game
