#include "game/ui/MessageAmmo.h"

#include "engine/core/Log.h"
#include "engine/data/Registry.h"
#include "engine/render/Camera.h"
#include "engine/ui/Text.h"
#include "game/fighters/PlayerController.h"
#include "game/ui/CanvasManager.h"

namespace game {

using namespace engine;

void MessageAmmo::OnStart() {
    const CanvasManager* hud = CanvasManager::canvas.Get();
    const PlayerController* player = PlayerController::player.Get();
    const Camera* cam = Camera::Main();
    // Without a HUD, a player's fighter or a camera there is nowhere to show it; it would only
    // stand at the world origin for ever.
    if (!hud || !player || !cam) {
        Log::Error("MessageAmmo '" + Name() + "': no " +
                   (!hud      ? "HUD"
                    : !player ? "player's fighter"
                              : "main camera") +
                   " to show it over; removed");
        Destroy(&GetObject());
        return;
    }
    Transform& t = GetTransform();
    t.SetParent(&hud->GetTransform(), true);
    t.SetPosition(cam->WorldToScreenPoint(player->GetTransform().Position() + kOverPlayer));
    t.SetLocalScale(Vector3::One());
    StartRoutine(Exit());
}

Routine MessageAmmo::Exit() {
    float t = 1.0f;
    const Vector3 start = GetTransform().Position();
    const Ref<Text> label(GetComponent<Text>());
    while (t > 0.0f) {
        t -= Time::DeltaTime();
        co_await NextFrame();
        GetTransform().SetPosition(start + Vector3{0, kRise * (1.0f - Mathf::Clamp01(t)), 0});
        if (Text* l = label.Get()) {
            Color c = l->GetColor();
            c.a = t;  // not clamped: the last frame may dip just below 0
            l->SetColor(c);
        }
    }
    Destroy(&GetObject());
}

void MessageAmmo::Register(Registry& r) { r.Component<MessageAmmo>("MessageAmmo"); }

}  // namespace game
