#include "game/ui/Health.h"

#include "engine/data/Registry.h"
#include "engine/ui/Text.h"

namespace game {

void Health::Register(engine::Registry& r) {
    r.Component<Health>("Health").Field("target", &Health::target).Field("nick", &Health::nick);
}

}  // namespace game
