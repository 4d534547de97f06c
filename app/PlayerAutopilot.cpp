#include "app/PlayerAutopilot.h"

#include "engine/app/Autopilot.h"
#include "game/fighters/MovingControl.h"
#include "game/fighters/PlayerController.h"
#include "game/match/GameController.h"

namespace app {
namespace {

// Where the bot comes round to, behind the target, and how near counts as there (world units).
constexpr float kBehind = 3.5f;
constexpr float kAtSpot = 1.5f;

}  // namespace

void InstallPlayerAutopilot() {
    engine::Autopilot::SetPlayerLocator([](engine::Vector3& position) {
        const game::PlayerController* player = game::PlayerController::player.Get();
        // Dead, not spawned, or switched off: nothing to steer.
        if (!player || !player->IsActiveAndEnabled()) return false;
        position = player->GetTransform().Position();
        return true;
    });
    // The fight: at the nearest opponent while a ball is in the hand (growing or grown); with an
    // empty hand, round to that opponent's back and away from it. The throw itself is the
    // animation's, as for a person.
    engine::Autopilot::SetObjectiveLocator([](engine::Vector3& point) {
        using Heading = engine::Autopilot::Heading;
        const game::PlayerController* player = game::PlayerController::player.Get();
        const game::GameController* gc = game::GameController::gController.Get();
        const game::MovingControl* self = player ? player->_movingControl.Get() : nullptr;
        if (!self || !gc || !gc->isStart) return Heading::Roam;
        const engine::Vector3 at = self->GetTransform().Position();
        const game::MovingControl* nearest = nullptr;
        float best = 0.0f;
        for (const auto& ref : gc->players) {
            const game::MovingControl* f = ref.Get();
            if (!f || f == self) continue;
            const float d = engine::Vector3::Distance(at, f->GetTransform().Position());
            if (!nearest || d < best) {
                nearest = f;
                best = d;
            }
        }
        if (!nearest) return Heading::Roam;
        const engine::Transform& t = nearest->GetTransform();
        const engine::Transform* hand = self->pos.Get();
        const bool holding = self->ball || (hand && hand->ChildCount() > 0);
        if (holding) {
            // Run (and so face, and throw) straight at it.
            point = t.Position();
            return Heading::Toward;
        }
        // Empty-handed: get out of its face, round to its back, where a ball is not blocked;
        // once there, keep clear of it until the next ball grows.
        const engine::Vector3 behind = t.Position() - t.Forward() * kBehind;
        if (engine::Vector3::Distance(at, behind) > kAtSpot) {
            point = behind;
            return Heading::Toward;
        }
        point = t.Position();
        return Heading::Away;
    });
}

}  // namespace app
