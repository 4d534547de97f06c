#include "game/ui/EditNick.h"

#include <gtest/gtest.h>

#include <string>

#include "GameTestSupport.h"
#include "engine/anim/Animator.h"
#include "engine/data/Registry.h"
#include "engine/input/Input.h"
#include "engine/store/Store.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "game/GameModule.h"
#include "game/fighters/PlayerController.h"
#include "game/match/Base.h"
#include "game/ui/Health.h"
#include "game/ui/HealthController.h"

namespace {

using namespace gametest;
using game::Base;
using game::EditNick;

// The exit animation as the shipped controller has it: a scale-out whose end calls Close.
std::shared_ptr<const AnimatorController> ExitController() {
    game::RegisterGame(Registry::Instance());  // the event names a registered method
    static auto c = ParseController(R"({
        "states": [{"name": "Idle"}, {"name": "UIExitScale", "clip": "UIExitScale"}],
        "clips": {"UIExitScale": {
            "curves": [{"property": "scale", "keys": [[0, [1, 1, 1]], [0.3, [0, 0, 1]]]}],
            "events": [{"time": 0.3, "method": "Close"}]}}})");
    return c;
}

// The panel (hidden, with its exit animation and field) and the player's fighter with its bar.
struct NickPanel {
    GameWorld world;
    Scene scene{"Level"};
    SceneObject* panel = nullptr;
    EditNick* editor = nullptr;
    InputField* field = nullptr;
    Animator* exit = nullptr;
    Text* barNick = nullptr;

    explicit NickPanel(bool withPlayer = true) {
        Input::Reset();
        scene.BeginLoad();
        if (withPlayer) {
            SceneObject* p = scene.CreateObject("Player");
            p->AddComponent<game::PlayerController>();
            auto* bars = p->AddComponent<game::HealthController>();
            SceneObject* bar = scene.CreateObject("Bar");
            auto* health = bar->AddComponent<game::Health>();
            barNick = scene.CreateObject("Nick", &bar->GetTransform())->AddComponent<Text>();
            barNick->SetText("Player");
            health->nick = barNick;
            // A bar follows its fighter; one without a target removes itself after its first frame.
            health->target = &p->GetTransform();
            bars->_health = health;
        }
        panel = scene.CreateObject("EditNick");
        panel->SetActive(false);
        exit = panel->AddComponent<Animator>();
        exit->SetController(ExitController());
        editor = panel->AddComponent<EditNick>();
        field = scene.CreateObject("NickField", &panel->GetTransform())->AddComponent<InputField>();
        field->characterLimit = 12;
        editor->_inputField = field;
        scene.FinishLoad();
    }
    ~NickPanel() { Input::Reset(); }

    void Frames(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) {
            Input::BeginFrame();
            RunFrame(scene, dt);
        }
    }
    // Opens the panel and lets its first frame run.
    void Open() {
        panel->SetActive(true);
        Frames(1);
    }
    void Type(const std::string& text) {
        Input::BeginFrame();
        Input::InjectText(text);
        RunFrame(scene, 1.0f / 60.0f);
    }
    // Accept, then the whole exit animation.
    void AcceptAndWait() {
        editor->Accept();
        Frames(30);
    }
    std::string Stored() const { return Store::HasKey("Save") ? Store::GetString("Save") : ""; }
};

TEST(EditNick, OpeningLimitsTheFieldTo15CharactersAndTakesTheKeyboard) {
    NickPanel p;
    p.Open();
    EXPECT_EQ(p.field->characterLimit, 15);
    EXPECT_TRUE(p.field->IsFocused());
    // Typing stops at 15 code points, whatever their byte lengths.
    p.Type("Жук😀abcdefghijklmnop");
    EXPECT_EQ(p.field->GetText(), "Жук😀abcdefghijk");
    EXPECT_EQ(p.field->CharacterCount(), 15);
}

TEST(EditNick, AcceptWithTextTrimsStoresShowsAndHides) {
    NickPanel p;
    Base::lvl = 2;
    Base::money = 40;
    p.Open();
    p.Type("  Ann  ");
    p.editor->Accept();
    EXPECT_EQ(p.exit->CurrentStateName(), "UIExitScale");
    // Nothing is committed before the animation ends.
    p.Frames(10);
    EXPECT_EQ(Base::name, "Player");
    EXPECT_TRUE(p.panel->ActiveSelf());
    p.Frames(20);
    EXPECT_FALSE(p.panel->ActiveSelf());
    EXPECT_EQ(p.field->GetText(), "Ann");
    EXPECT_EQ(Base::name, "Ann");
    EXPECT_EQ(p.barNick->GetText(), "Ann");
    EXPECT_EQ(p.Stored(), R"({"lvl":2,"name":"Ann","money":40})");
}

TEST(EditNick, AnEmptyFieldDoesNothing) {
    NickPanel p;
    p.Open();
    p.AcceptAndWait();
    EXPECT_EQ(p.exit->CurrentStateName(), "Idle");
    EXPECT_TRUE(p.panel->ActiveSelf());
    EXPECT_EQ(Base::name, "Player");
    EXPECT_EQ(p.Stored(), "");
}

TEST(EditNick, CloseTrimsEveryUnicodeWhiteSpace) {
    struct Case {
        const char* typed;
        const char* name;
    };
    const Case cases[] = {
        {"\u00A0\u2003Ann\u3000", "Ann"},    // no-break, em and ideographic spaces
        {"\u2028Анна Ли\u205F", "Анна Ли"},  // a line separator; the inner blank stays
        {"   ", ""},                         // blanks pass Accept and leave an empty name
        {"\u200BAnn", "\u200BAnn"},          // a zero-width space is not white space
    };
    for (const Case& c : cases) {
        NickPanel p;
        p.Open();
        // Straight into the field: this is about the trim, not the typing.
        ASSERT_TRUE(p.field->SetText(c.typed));
        p.AcceptAndWait();
        EXPECT_FALSE(p.panel->ActiveSelf()) << c.typed;
        EXPECT_EQ(Base::name, c.name) << c.typed;
        EXPECT_EQ(p.barNick->GetText(), c.name) << c.typed;
        EXPECT_EQ(p.field->GetText(), c.name) << c.typed;
    }
}

TEST(EditNick, SavingStoresTheSavedMoneyNotTheLiveMoney) {
    NickPanel p;
    Store::SetString("Save", R"({"lvl":1,"name":"Old","money":100})");
    Base::OnLoad();
    p.Open();
    p.Type("Bo");
    p.AcceptAndWait();
    EXPECT_EQ(p.Stored(), R"({"lvl":1,"name":"Bo","money":100})");
}

TEST(EditNick, ReopeningShowsThePanelAgainWithTheLastText) {
    NickPanel p;
    p.Open();
    p.Type("Ann");
    p.AcceptAndWait();
    ASSERT_FALSE(p.panel->ActiveSelf());
    p.Open();
    // The exit animation left the panel at scale 0; a new opening shows it whole and focused.
    EXPECT_EQ(p.panel->GetTransform().LocalScale(), Vector3::One());
    EXPECT_TRUE(p.field->IsFocused());
    EXPECT_EQ(p.field->GetText(), "Ann");
    p.Type("a");
    p.AcceptAndWait();
    EXPECT_EQ(Base::name, "Anna");
}

TEST(EditNick, WithoutThePlayersFighterTheNameIsStillCommitted) {
    NickPanel p(false);
    p.Open();
    p.Type("Solo");
    p.AcceptAndWait();
    EXPECT_FALSE(p.panel->ActiveSelf());
    EXPECT_EQ(Base::name, "Solo");
    EXPECT_EQ(p.Stored(), R"({"lvl":0,"name":"Solo","money":0})");
}

TEST(EditNick, CancelHidesAndPutsTheNicknameBackStoringNothing) {
    NickPanel p;
    Base::name = "Ann";
    p.barNick->SetText("Ann");
    p.Open();
    p.Type("Bob");
    p.editor->Cancel();
    EXPECT_FALSE(p.panel->ActiveSelf());
    EXPECT_EQ(p.field->GetText(), "Ann");
    EXPECT_EQ(Base::name, "Ann");
    EXPECT_EQ(p.barNick->GetText(), "Ann");
    EXPECT_EQ(p.Stored(), "");
    // The next opening takes the keyboard again, and no exit animation is left to close it.
    p.Open();
    EXPECT_TRUE(p.field->IsFocused());
    p.Frames(30);
    EXPECT_TRUE(p.panel->ActiveSelf());
}

// Accepted is accepted: once the exit animation runs, a cancel neither stops it nor loses the
// name, and the keyboard has left the field, so late typing is not part of the name.
TEST(EditNick, AfterAcceptCancelAndTypingChangeNothing) {
    NickPanel p;
    p.Open();
    p.Type("Ann");
    ASSERT_TRUE(p.field->IsFocused());
    p.editor->Accept();
    EXPECT_FALSE(p.field->IsFocused());
    p.Type("zzz");
    p.editor->Cancel();
    EXPECT_TRUE(p.panel->ActiveSelf());
    p.Frames(30);
    EXPECT_FALSE(p.panel->ActiveSelf());
    EXPECT_EQ(Base::name, "Ann");
    EXPECT_EQ(p.Stored(), R"({"lvl":0,"name":"Ann","money":0})");
    // A new opening can be cancelled again, even in the frame it opens (before the animator has
    // gone back to its first state).
    p.panel->SetActive(true);
    p.editor->Cancel();
    EXPECT_FALSE(p.panel->ActiveSelf());
}

}  // namespace
