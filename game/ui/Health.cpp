#include "game/ui/Health.h"

#include "engine/data/Registry.h"
#include "engine/render/Camera.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/fighters/PlayerController.h"
#include "game/match/Base.h"
#include "game/match/GameController.h"
#include "game/ui/CanvasManager.h"

namespace game {

using namespace engine;

float Health::ScaleFor(float reference, float distance) {
    if (!(distance > 0.0f)) return 1.0f;
    return Mathf::Clamp01(reference / distance);
}

void Health::OnStart() {
    const GameController* gc = GameController::gController.Get();
    if (gc && gc->isOnelife)
        for (const Ref<Image>& image : hp)
            if (Image* i = image.Get()) i->SetEnabled(false);
    // First under the canvas: every other HUD element draws over the bars.
    if (CanvasManager* hud = CanvasManager::canvas.Get()) {
        GetTransform().SetParent(&hud->GetTransform(), true);
        GetTransform().SetAsFirstSibling();
    }
    if (gc && !gc->isNicks) {
        if (nick) nick->SetEnabled(false);
        return;
    }
    if (!target) return;
    if (!nick) return;
    if (target->GetObject().GetComponent<PlayerController>())
        nick->SetText(Base::name);
    else if (gc)
        nick->SetText(gc->GetTextName());
}

void Health::OnAfterFrame() {
    if (!target) {
        Destroy(&GetObject());
        return;
    }
    const Camera* cam = Camera::Main();
    if (!cam) return;  // nowhere to project to; the bar stays where it was
    const Vector3 at = target->Position();
    Transform& self = GetTransform();
    self.SetPosition(cam->WorldToScreenPoint(at + Vector3{0.0f, kHeadroom, 0.0f}));
    const float s =
        ScaleFor(GameController::gController ? GameController::gController->DistMod : 1.0f,
                 Vector3::Distance(at, cam->GetTransform().Position()));
    self.SetLocalScale({s, s, s});
}

void Health::HpChange() {
    for (const Ref<Image>& image : hp) {
        Image* i = image.Get();
        if (!i || i->GetSprite() == heart) continue;
        i->SetSprite(heart);
        return;
    }
}

void Health::Register(Registry& r) {
    r.Component<Health>("Health")
        .Field("hp", &Health::hp)
        .Field("target", &Health::target)
        .Field("nick", &Health::nick)
        .Field("heart", &Health::heart)
        .Method("HpChange", &Health::HpChange);
}

}  // namespace game
