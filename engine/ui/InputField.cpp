/*
 * Keeps a UTF-8 text that is typed into and erased at its end, and draws it with a blinking caret.
 * SetText refuses invalid input before touching the text, while Insert and Backspace first clear a
 * text made invalid through the public field, so characters are counted and cut on valid UTF-8.
 * Focus is not stored here: the scene's UiSystem is asked for it, and without one the field counts
 * as unfocused.
 */
#include "engine/ui/InputField.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Utf8.h"

namespace engine {

void InputField::Register(Registry& r) {
    r.Component<InputField>("InputField")
        .Field("text", &InputField::text)
        .Field("characterLimit", &InputField::characterLimit, {0, 100000})
        .Field("interactable", &InputField::interactable)
        .Field("fontSize", &InputField::fontSize)
        .Field("textColor", &InputField::textColor)
        .Field("alignment", &InputField::alignment)
        .Field("placeholder", &InputField::placeholder)
        .Field("placeholderColor", &InputField::placeholderColor)
        .Field("onEndEdit", &InputField::onEndEdit);
}

void InputField::OnCreate() {
    GetScene().System<UiSystem>();
    // Repair goes first because the limit is counted in characters, which needs valid UTF-8.
    RepairText();
    EnforceLimit();
}

void InputField::EnforceLimit() {
    if (characterLimit > 0) text.resize(utf8::PrefixBytes(text, static_cast<std::size_t>(characterLimit)));
}

bool InputField::SetText(std::string_view value) {
    if (!utf8::IsValid(value)) return false;
    text.assign(value);
    EnforceLimit();
    return true;
}

void InputField::SetCharacterLimit(int limit) {
    characterLimit = limit < 0 ? 0 : limit;
    EnforceLimit();
}

int InputField::CharacterCount() const { return static_cast<int>(utf8::Length(text)); }

void InputField::RepairText() {
    // Bytes written straight into the public field that are not UTF-8 cannot be edited or saved.
    if (utf8::IsValid(text)) return;
    Log::Error("InputField '" + Name() + "': its text is not valid UTF-8; cleared");
    text.clear();
}

int InputField::Insert(std::string_view in) {
    if (!utf8::IsValid(in)) return 0;
    RepairText();
    EnforceLimit();  // the public limit may have been lowered since the last edit
    std::size_t count = utf8::Length(text);
    int added = 0;
    char32_t cp;
    // Dropped control characters use up none of the limit. With limit 5 and text "abc", inserting
    // "d", a tab and "ef" appends "de", stops at "f" and returns 2.
    for (std::size_t pos = 0; pos < in.size();) {
        const std::size_t len = utf8::Decode(in, pos, cp);
        // Tested on the decoded code point, since 0x80 to 0x9F take two bytes in UTF-8.
        const bool control = cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
        if (!control) {
            if (characterLimit > 0 && count >= static_cast<std::size_t>(characterLimit)) break;
            text.append(in.substr(pos, len));
            ++count;
            ++added;
        }
        pos += len;
    }
    return added;
}

bool InputField::Backspace() {
    RepairText();
    return utf8::PopBack(text);
}

bool InputField::IsFocused() const {
    const UiSystem* ui = GetScene().FindSystem<UiSystem>();
    return ui && ui->FocusedField() == this;
}

void InputField::EndEdit() {
    if (!onEndEdit.method.empty()) onEndEdit.Invoke();
}

void InputField::DrawUi(UiDrawSink& sink, const UiRect& rect, float scale) {
    const float size = fontSize * scale;
    // Inset so the text does not touch the field's edge.
    const float pad = size * 0.3f;
    const UiRect inner{rect.x + pad, rect.y, rect.width - 2 * pad, rect.height};
    // The caret shows during the first half of each second, so an empty focused field alternates
    // between caret and placeholder.
    const bool caret = IsFocused() && std::fmod(Time::RealTime(), 1.0) < 0.5;
    if (text.empty() && !caret) {
        if (!placeholder.empty()) sink.Text(inner, placeholder, size, alignment, placeholderColor);
        return;
    }
    if (!caret) {
        sink.Text(inner, text, size, alignment, textColor);
        return;
    }
    // The caret is added to a copy, which keeps it out of the stored text and its character count.
    shown_.assign(text);
    shown_ += '|';
    sink.Text(inner, shown_, size, alignment, textColor);
}

}  // namespace engine
