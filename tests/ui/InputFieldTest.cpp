/*
 * Checks the text field's editing rules, first by direct calls and then through injected typing,
 * pasting, keys and clicks. Limits count characters, not bytes, and input that is not valid UTF-8
 * is refused whole, so a bad piece never leaves half of itself in the text. Typed input arrives
 * only while the field has focus, so tests that type must click it first. Each end of an edit is
 * seen through a counter bound to onEndEdit on another object.
 */
#include "engine/ui/InputField.h"

#include <gtest/gtest.h>

#include "UiTestSupport.h"

using namespace uitest;

namespace {

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A field at (100..500, 300..350) with its onEndEdit bound to a TapCounter.
struct FieldScene : UiScene {
    SceneObject* object;
    InputField* field;
    TapCounter* counter;
    FieldScene() {
        RegisterTestMethods();
        object = Element("Field", {{0, 0}, {0, 0}, {0, 0}, {100, 300}, {400, 50}});
        field = object->AddComponent<InputField>();
        SceneObject* receiver = scene.CreateObject("Receiver");
        counter = receiver->AddComponent<TapCounter>();
        field->onEndEdit.target.Reset(receiver);
        field->onEndEdit.method = "EndEditNote";
        Frame();
    }
    // (200, 320) lies inside the field's rectangle, so the click gives it focus.
    void Focus() { MouseClick(*this, {200, 320}); }
};

}  // namespace

TEST(InputField, LimitCountsCharactersNotBytes) {
    struct Case {
        const char* what;
        // A limit of 0 means no limit.
        int limit;
        std::string start;
        std::string typed;
        std::string expected;
        // What Insert returns: the number of characters taken in, which can be fewer than were
        // typed.
        int added;
    };
    const std::string ru16 = "АБВГДЕЖЗИЙКЛМНОП";  // 16 Cyrillic letters, 32 bytes
    // In the mixed case "a∞" uses 2 of 5 characters, so Я, ё and 😀 fit and "!" is dropped: 3
    // added. Line breaks and tabs are skipped and not counted, so six typed characters add 4. In
    // the refused cases C0 80 is an overlong form and E2 88 is a three-byte sequence missing its
    // last byte; the valid "x" in front is not kept either.
    const Case cases[] = {
        {"short ASCII", 15, "", "Ann", "Ann", 3},
        {"Cyrillic over the limit", 15, "", ru16, "АБВГДЕЖЗИЙКЛМНО", 15},
        {"emoji over the limit", 15, "", Repeat("😀", 20), Repeat("😀", 15), 15},
        {"mixed widths fill exactly", 5, "a∞", "Яё😀!", "a∞Яё😀", 3},
        {"paste on a full field", 3, "abc", "def", "abc", 0},
        {"paste with line breaks and tabs", 0, "", "An\nn\t!", "Ann!", 4},
        {"no limit", 0, "", Repeat("ж", 100), Repeat("ж", 100), 100},
        {"invalid UTF-8 refused whole", 15, "Ann", "x\xC0\x80y", "Ann", 0},
        {"cut-off sequence refused", 15, "Ann", "x\xE2\x88", "Ann", 0},
    };
    for (const Case& c : cases) {
        FieldScene s;
        s.field->characterLimit = c.limit;
        ASSERT_TRUE(s.field->SetText(c.start)) << c.what;
        EXPECT_EQ(s.field->Insert(c.typed), c.added) << c.what;
        EXPECT_EQ(s.field->GetText(), c.expected) << c.what;
    }
}

TEST(InputField, BackspaceRemovesOneWholeCharacter) {
    FieldScene s;
    // The characters take 2, 4 and 1 bytes, so removing one byte at a time would leave broken
    // UTF-8 behind.
    ASSERT_TRUE(s.field->SetText("Я😀a"));
    EXPECT_TRUE(s.field->Backspace());
    EXPECT_EQ(s.field->GetText(), "Я😀");
    EXPECT_TRUE(s.field->Backspace());
    EXPECT_EQ(s.field->GetText(), "Я");
    EXPECT_TRUE(s.field->Backspace());
    EXPECT_EQ(s.field->GetText(), "");
    // With nothing left to remove, the call reports false.
    EXPECT_FALSE(s.field->Backspace());
}

TEST(InputField, SetTextAndLimitCutToTheLimit) {
    FieldScene s;
    EXPECT_TRUE(s.field->SetText(Repeat("Ж", 20)));
    // Cuts the text already there at once, from 20 letters to 15, unlike an assignment to
    // characterLimit further down.
    s.field->SetCharacterLimit(15);  // as the nickname editor does when it opens
    EXPECT_EQ(s.field->GetText(), Repeat("Ж", 15));
    EXPECT_EQ(s.field->CharacterCount(), 15);
    // Text that is too long is cut and still accepted with true; false is for invalid text, which
    // leaves the old text in place.
    EXPECT_TRUE(s.field->SetText(Repeat("😀", 16)));
    EXPECT_EQ(s.field->GetText(), Repeat("😀", 15));
    EXPECT_FALSE(s.field->SetText("bad \xED\xA0\x80"));  // a surrogate: JSON would refuse it
    EXPECT_EQ(s.field->GetText(), Repeat("😀", 15));
    // A limit lowered through the public field applies at the next edit.
    s.field->characterLimit = 2;
    // The edit first cuts the 15 emoji to the new limit of 2, which leaves no room for the "x".
    s.field->Insert("x");
    EXPECT_EQ(s.field->GetText(), Repeat("😀", 2));
}

TEST(InputField, TypingPasteAndBackspaceThroughInput) {
    FieldScene s;
    s.field->SetCharacterLimit(15);
    // Not focused: typing goes nowhere.
    s.Frame([] { Input::InjectText("nope"); });
    EXPECT_EQ(s.field->GetText(), "");
    s.Focus();
    ASSERT_TRUE(s.field->IsFocused());
    s.Frame([] { Input::InjectText("Привет"); });
    EXPECT_EQ(s.field->GetText(), "Привет");
    // Paste more than fits.
    Input::SetClipboard(" мир и всё остальное");
    // "Привет" takes 6 of the 15 characters, so only the first 9 of the pasted text fit. Ctrl goes
    // down before V in the same frame to make the paste, and is let go in the next so that it is
    // not held during the typing that follows.
    s.Frame([] {
        Input::InjectKeyDown(Key::LeftCtrl);
        Input::InjectKeyTap(Key::V);
    });
    s.Frame([] { Input::InjectKeyUp(Key::LeftCtrl); });
    EXPECT_EQ(s.field->GetText(), "Привет мир и вс");
    EXPECT_EQ(s.field->CharacterCount(), 15);
    s.Frame([] { Input::InjectText("x"); });  // full
    EXPECT_EQ(s.field->GetText(), "Привет мир и вс");
    s.Frame([] { Input::InjectKeyTap(Key::Backspace); });
    s.Frame([] { Input::InjectKeyTap(Key::Backspace); });
    EXPECT_EQ(s.field->GetText(), "Привет мир и ");
    s.Frame([] { Input::InjectText("\xFF"); });  // a script's bad bytes: refused
    EXPECT_EQ(s.field->GetText(), "Привет мир и ");
    // Typing, pasting, deleting and refused input all leave the edit open.
    EXPECT_EQ(s.counter->endEdits, 0);
}

TEST(InputField, EndEditOnReturnOrAPressElsewhere) {
    FieldScene s;
    s.Focus();
    s.Frame([] { Input::InjectKeyTap(Key::Return); });
    EXPECT_FALSE(s.field->IsFocused());
    EXPECT_EQ(s.counter->endEdits, 1);
    // Return has taken the focus away, so this text must not arrive.
    s.Frame([] { Input::InjectText("a"); });
    EXPECT_EQ(s.field->GetText(), "");

    s.Focus();
    EXPECT_TRUE(s.field->IsFocused());
    s.Focus();  // pressing the focused field again keeps the edit going
    EXPECT_EQ(s.counter->endEdits, 1);
    MouseClick(s, {900, 600});  // empty screen
    EXPECT_FALSE(s.field->IsFocused());
    EXPECT_EQ(s.counter->endEdits, 2);

    // Hiding the focused field ends the edit too.
    s.Focus();
    s.object->SetActive(false);
    s.Frame();
    EXPECT_FALSE(s.field->IsFocused());
    // One for each ending: Return, the press elsewhere, and the hiding.
    EXPECT_EQ(s.counter->endEdits, 3);
}

TEST(InputField, DrawsPlaceholderOrText) {
    FieldScene s;
    s.field->placeholder = "Nickname";
    RecordingSink sink;
    s.Draw(sink);
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].what, "Nickname");
    s.field->SetText("Ann");
    sink.calls.clear();
    s.Draw(sink);
    // Still a single call: the text takes the placeholder's place and is not drawn on top of it.
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].what, "Ann");
}
