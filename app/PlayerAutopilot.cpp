#include "app/PlayerAutopilot.h"

#include "engine/app/Autopilot.h"
#include "game/fighters/PlayerController.h"

namespace app {

void InstallPlayerAutopilot() {
    engine::Autopilot::SetPlayerLocator([](engine::Vector3& position) {
        const game::PlayerController* player = game::PlayerController::player.Get();
        // Dead, not spawned, or switched off: nothing to steer.
        if (!player || !player->IsActiveAndEnabled()) return false;
        position = player->GetTransform().Position();
        return true;
    });
}

}  // namespace app
