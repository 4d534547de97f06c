#pragma once

#include "engine/core/Core.h"

namespace engine {
class Registry;
}

namespace game {

class Health;

// Sits on a fighter and owns the bar that floats over its head.
class HealthController : public engine::Component {
public:
    engine::Template health;       // the bar template
    engine::Ref<Health> _health;   // the bar made for this fighter; the fighter's death destroys it

    static void Register(engine::Registry& r);
};

}  // namespace game
