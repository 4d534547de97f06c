#pragma once

#include "engine/core/Core.h"

namespace engine {
class Registry;
class Text;
}  // namespace engine

namespace game {

// The bar over a fighter's head: hearts and nickname.
class Health : public engine::Component {
public:
    engine::Ref<engine::Transform> target;  // the fighter the bar follows
    engine::Ref<engine::Text> nick;         // the nickname label

    static void Register(engine::Registry& r);
};

}  // namespace game
