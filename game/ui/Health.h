#pragma once

#include "engine/core/Core.h"

namespace engine {
class Registry;
}

namespace game {

// The bar over a fighter's head: hearts and nickname.
class Health : public engine::Component {
public:
    engine::Ref<engine::Transform> target;  // the fighter the bar follows

    static void Register(engine::Registry& r);
};

}  // namespace game
