#pragma once

#include "engine/core/Core.h"

namespace engine {
class Registry;
}

namespace game {

// A floating message: the text label on this object moves into the HUD over the player's
// fighter, rises 200 screen units while it fades out over one second of game time, and removes
// itself. Its text and look come with the template that carries it.
class MessageAmmo : public engine::Component {
public:
    static constexpr float kRise = 200.0f;                     // screen units
    static constexpr engine::Vector3 kOverPlayer{0, 3.0f, 0};  // world units above the fighter

    void OnStart() override;

    // The rise and fade, one step a frame; ends by destroying the message.
    engine::Routine Exit();

    static void Register(engine::Registry& r);
};

}  // namespace game
