#include "game/ui/Health.h"

#include "engine/data/Registry.h"

namespace game {

void Health::Register(engine::Registry& r) {
    r.Component<Health>("Health").Field("target", &Health::target);
}

}  // namespace game
