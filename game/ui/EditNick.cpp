#include "game/ui/EditNick.h"

#include <string>

#include "engine/anim/Animator.h"
#include "engine/data/Registry.h"
#include "engine/ui/InputField.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Utf8.h"
#include "game/fighters/PlayerController.h"
#include "game/match/Base.h"
#include "game/ui/HealthController.h"

namespace game {

using namespace engine;

void EditNick::OnStart() {
    if (InputField* field = _inputField.Get()) field->SetCharacterLimit(kCharacterLimit);
}

void EditNick::OnFrame() {
    if (!focusOnShow_) return;
    focusOnShow_ = false;
    InputField* field = _inputField.Get();
    if (field && field->IsActiveAndEnabled() && field->interactable)
        GetScene().System<UiSystem>().Focus(field);
}

void EditNick::Accept() {
    InputField* field = _inputField.Get();
    if (!field || field->GetText().empty()) return;
    if (Animator* exit = GetComponent<Animator>()) {
        exit->Play("UIExitScale");
        exiting_ = true;
    }
    // Accepted from the keyboard (Return), the field still has it: what is typed now would slip
    // into the name as the panel closes.
    if (field->IsFocused()) GetScene().System<UiSystem>().Focus(nullptr);
}

void EditNick::Cancel() {
    // The animator shows its last state until its first frame after an opening, so the flag
    // says whether this opening was accepted.
    if (const Animator* exit = GetComponent<Animator>();
        exiting_ && exit && exit->IsPlaying("UIExitScale"))
        return;
    if (InputField* field = _inputField.Get()) field->SetText(Base::name);
    focusOnShow_ = true;
    GetObject().SetActive(false);
}

void EditNick::Close() {
    InputField* field = _inputField.Get();
    // Without its field the panel has nothing to commit; it still goes away, so the player is
    // not left behind an invisible panel.
    if (field) {
        field->SetText(std::string(utf8::Trim(field->GetText())));
        Base::name = field->GetText();
        if (PlayerController* player = PlayerController::player.Get())
            if (HealthController* bar = player->GetComponent<HealthController>()) bar->UpdateNick();
    }
    focusOnShow_ = true;
    exiting_ = false;
    GetObject().SetActive(false);
    if (field) Base::OnSave();
}

void EditNick::Register(Registry& r) {
    r.Component<EditNick>("EditNick")
        .Field("_inputField", &EditNick::_inputField)
        .Method("Accept", &EditNick::Accept)
        .Method("Close", &EditNick::Close)
        .Method("Cancel", &EditNick::Cancel);
}

}  // namespace game
