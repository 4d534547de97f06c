#pragma once

#include "engine/core/Core.h"

namespace engine {
class InputField;
class Registry;
}  // namespace engine

namespace game {

// The nickname editor panel: the player types a nickname, Accept plays the panel's exit
// animation ("UIExitScale"), and Close (bound to the end of that animation) commits the trimmed
// text as the player's nickname, shows it on the player's bar, hides the panel and saves. Cancel
// (the panel's cancel button, so Escape and pad B too) walks away from the edit: the panel hides
// and the field goes back to the nickname as it stands, with nothing stored.
class EditNick : public engine::Component {
public:
    engine::Ref<engine::InputField> _inputField;

    // Characters (code points) a nickname may have.
    static constexpr int kCharacterLimit = 15;

    void OnStart() override;
    void OnFrame() override;

    // Plays the exit animation when the field holds at least one character, blanks included.
    void Accept();
    // Trims the field, makes its text the nickname (Base.name), updates the player's bar, hides
    // the panel and saves the progress.
    void Close();
    // Hides the panel and puts the stored nickname (Base.name) back into the field; stores
    // nothing. Once Accept has started the exit animation the name is on its way and Cancel does
    // nothing.
    void Cancel();

    static void Register(engine::Registry& r);

private:
    // The field takes the keyboard in the first frame of every opening, so the player can type
    // at once; a tap elsewhere may take it away again.
    bool focusOnShow_ = true;
    // Accept started the exit animation of this opening.
    bool exiting_ = false;
};

}  // namespace game
