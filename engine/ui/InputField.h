#pragma once

// A one-line text field. A press focuses it; typed text, paste (Ctrl+V) and backspace then edit
// its end. The character limit counts characters (Unicode code points), not bytes: a Cyrillic
// letter or an emoji is one character however many bytes it takes. Text that is not valid UTF-8
// is refused whole; control characters (line breaks, tabs) are dropped from typed and pasted text.
// Losing the focus (a press elsewhere, Return, Escape) ends the edit and calls onEndEdit.

#include <string>
#include <string_view>

#include "engine/core/Math.h"
#include "engine/data/Registry.h"
#include "engine/ui/UiElement.h"

namespace engine {

class InputField : public UiElement {
public:
    std::string text;
    // Most characters the field holds; 0 for no limit.
    int characterLimit = 0;
    bool interactable = true;
    float fontSize = 24.0f;
    Color textColor = Color::Black();
    TextAlignment alignment = TextAlignment::MiddleLeft;
    // Shown greyed while the field is empty.
    std::string placeholder;
    Color placeholderColor{0.2f, 0.2f, 0.2f, 0.5f};
    MethodBinding onEndEdit;

    static void Register(Registry& r);

    const std::string& GetText() const { return text; }
    // Replaces the text, cut to the character limit. Refused (false, text unchanged) when the
    // value is not valid UTF-8.
    bool SetText(std::string_view value);
    // Sets the limit and cuts the text to it at once.
    void SetCharacterLimit(int limit);
    int CharacterCount() const;

    // Editing as typing does it, at the end of the text. Insert appends whole characters while
    // the limit allows and returns how many it appended; invalid UTF-8 appends nothing.
    int Insert(std::string_view utf8);
    bool Backspace();

    bool IsFocused() const;
    // Called by the UI when the focus leaves the field: runs onEndEdit.
    void EndEdit();

    void OnCreate() override;
    void DrawUi(UiDrawSink& sink, const UiRect& rect, float scale) override;
    bool IsRaycastTarget() const override { return true; }
    bool HandlesPointer() const override { return true; }

private:
    void EnforceLimit();
    void RepairText();
    std::string shown_;  // the text with the caret, reused from frame to frame
};

}  // namespace engine
