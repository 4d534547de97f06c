#include "game/ui/HealthController.h"

#include "engine/data/Registry.h"

namespace game {

void HealthController::Register(engine::Registry& r) {
    r.Component<HealthController>("HealthController").Field("health", &HealthController::health);
}

}  // namespace game
