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
    if (!tracking_) return;
    const Camera* cam = Camera::Main();
    if (!cam) return;  // nowhere to project to; the bar stays where it was
    const Vector3 at = target->Position();
    Transform& self = GetTransform();
    const Vector3 screen = cam->WorldToScreenPoint(at + Vector3{0.0f, kHeadroom, 0.0f});
    const float s =
        ScaleFor(GameController::gController ? GameController::gController->DistMod : 1.0f,
                 Vector3::Distance(at, cam->GetTransform().Position()));
    const Vector3 scale{s, s, s};
    // Writing a transform touches the bar's hearts and label below it. While nothing else moved
    // the bar or its parents (its version is the one the last placement left), the same point
    // would give the same local position, so the write is skipped; a scale the bar already has
    // likewise.
    const bool untouched = placed_ && self.Version() == placedVersion_;
    if (!(untouched && SameBits(screen, placedAt_))) self.SetPosition(screen);
    if (!SameBits(self.LocalScale(), scale)) self.SetLocalScale(scale);
    placed_ = true;
    placedAt_ = screen;
    placedVersion_ = self.Version();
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
