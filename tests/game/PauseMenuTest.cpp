// The level driven from a keyboard and a pad, as on a desktop: Return starts the match, Escape
// pauses and resumes it, the pause panel's buttons restart and quit.

#include "game/ui/PauseMenu.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "GameTestSupport.h"
#include "engine/app/EngineModules.h"
#include "engine/core/Application.h"
#include "engine/core/Time.h"
#include "engine/data/Registry.h"
#include "engine/data/SceneManager.h"
#include "engine/input/Input.h"
#include "engine/physics/PhysicsModule.h"
#include "engine/store/Store.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/UiSystem.h"
#include "game/GameModule.h"
#include "game/fighters/MovingControl.h"
#include "game/fighters/PlayerController.h"
#include "game/match/Base.h"
#include "game/match/GameController.h"
#include "game/ui/CanvasManager.h"

namespace {

using namespace engine;
using namespace game;

class PauseMenuTest : public testing::Test {
public:
    void SetUp() override {
        Registry& r = Registry::Instance();
        RegisterEngine(r);
        RegisterPhysics(r);
        RegisterGame(r);
        Application::ResetQuit();
        Input::Reset();
        std::string error;
        ASSERT_TRUE(SceneManager::LoadNow("Level", &error)) << error;
        Bind();
        Frame();
    }
    void TearDown() override {
        SceneManager::Unload();
        Input::Reset();
        Time::SetTimeScale(1.0f);
        Application::ResetQuit();
    }
    void Bind() {
        gc = GameController::gController.Get();
        hud = CanvasManager::canvas.Get();
        pause = SceneManager::Active()->FindComponent<PauseMenu>();
        ASSERT_NE(pause, nullptr);
        ASSERT_TRUE(pause->panel);
    }
    void Frame(const std::function<void()>& feed = {}) {
        Input::BeginFrame();
        if (feed) feed();
        Scene* s = SceneManager::Active();
        s->RunFrame(1.0f / 60.0f);
        s->EndFrame();
    }
    void Key(engine::Key k) {
        Frame([k] { Input::InjectKeyTap(k); });
    }
    void Pad(GamepadButton b) {
        Frame([b] {
            Input::InjectGamepadConnected(0, true);
            Input::InjectGamepadButton(0, b, true);
        });
        Frame([b] { Input::InjectGamepadButton(0, b, false); });
    }
    // Return on the start screen, then the spawning and the countdown.
    void StartWithReturn() {
        Key(Key::Return);
        ASSERT_FALSE(hud->startScreen->ActiveSelf()) << "Return starts the match";
        for (int i = 0; i < 400 && !gc->isStart; ++i) Frame();
        ASSERT_TRUE(gc->isStart);
    }
    bool PanelShown() const { return pause->panel->ActiveSelf(); }
    bool EditorShown() const { return hud->editNickUI->ActiveSelf(); }
    InputField* NickField() const {
        return SceneManager::Active()->Find("Canvas/EditNick/NickField")->GetComponent<InputField>();
    }
    // Opens the nickname editor as its button does and types into its field.
    void OpenEditorAndType(const std::string& text) {
        hud->OnEditNickName();
        Frame();
        ASSERT_TRUE(NickField()->IsFocused());
        if (!text.empty()) Frame([&] { Input::InjectText(text); });
    }

    gametest::GameWorld world;
    GameController* gc = nullptr;
    CanvasManager* hud = nullptr;
    PauseMenu* pause = nullptr;
};

TEST_F(PauseMenuTest, EscapeBeforeTheFightOpensNothing) {
    Key(Key::Escape);
    EXPECT_FALSE(PanelShown());
    EXPECT_TRUE(hud->startScreen->ActiveSelf());
    EXPECT_FLOAT_EQ(Time::TimeScale(), 1.0f);
}

TEST_F(PauseMenuTest, EscapeStopsGameTimeAndReturnOrEscapeResumes) {
    StartWithReturn();
    MovingControl* player = PlayerController::player->_movingControl.Get();
    ASSERT_NE(player, nullptr);
    const struct {
        const char* what;
        std::function<void(PauseMenuTest&)> open, close;
    } ways[] = {
        {"Escape, Return", [](PauseMenuTest& t) { t.Key(Key::Escape); },
         [](PauseMenuTest& t) { t.Key(Key::Return); }},
        {"Escape twice", [](PauseMenuTest& t) { t.Key(Key::Escape); },
         [](PauseMenuTest& t) { t.Key(Key::Escape); }},
        {"pad B, pad A", [](PauseMenuTest& t) { t.Pad(GamepadButton::B); },
         [](PauseMenuTest& t) { t.Pad(GamepadButton::A); }},
        {"pad Start twice", [](PauseMenuTest& t) { t.Pad(GamepadButton::Start); },
         [](PauseMenuTest& t) { t.Pad(GamepadButton::Start); }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.what);
        w.open(*this);
        ASSERT_TRUE(PanelShown());
        EXPECT_FLOAT_EQ(Time::TimeScale(), 0.0f);
        const double gameTime = Time::GameTime();
        const Vector3 at = player->GetTransform().Position();
        // Held arrow keys steer nobody while paused.
        for (int i = 0; i < 30; ++i) Frame([] { Input::InjectKeyDown(Key::Right); });
        Frame([] { Input::InjectKeyUp(Key::Right); });
        EXPECT_EQ(Time::GameTime(), gameTime);
        EXPECT_LT(Vector3::Distance(player->GetTransform().Position(), at), 1e-4f);
        UiSystem* ui = UiSystem::Current();
        if (ui) ui->FocusButton(nullptr);
        w.close(*this);
        EXPECT_FALSE(PanelShown());
        EXPECT_FLOAT_EQ(Time::TimeScale(), 1.0f);
        Frame();
        Frame();
        EXPECT_GT(Time::GameTime(), gameTime);
    }
}

TEST_F(PauseMenuTest, ThePanelsButtonsRestartAndQuit) {
    StartWithReturn();
    Key(Key::Escape);
    ASSERT_TRUE(PanelShown());
    Button* quit = SceneManager::Active()->Find("Canvas/Pause/QuitButton")->GetComponent<Button>();
    ASSERT_TRUE(quit->Click());
    EXPECT_TRUE(Application::QuitRequested());
    EXPECT_FLOAT_EQ(Time::TimeScale(), 1.0f);
    Application::ResetQuit();

    Key(Key::Escape);
    ASSERT_TRUE(PanelShown());
    // The first arrow shows the focus on RESUME, the next goes down to RESTART; Return presses it:
    // a fresh level, running.
    Key(Key::Down);
    Key(Key::Down);
    ASSERT_NE(UiSystem::Current()->FocusedButton(), nullptr);
    EXPECT_EQ(UiSystem::Current()->FocusedButton()->Name(), "RestartButton");
    Key(Key::Return);
    ASSERT_TRUE(SceneManager::ApplyPendingLoad());
    Bind();
    EXPECT_FLOAT_EQ(Time::TimeScale(), 1.0f);
    EXPECT_FALSE(PanelShown());
    EXPECT_FALSE(gc->isStart);
    EXPECT_TRUE(hud->startScreen->ActiveSelf());
}

TEST_F(PauseMenuTest, NoPauseOverTheEndScreen) {
    StartWithReturn();
    hud->EndScreen->SetActive(true);
    Key(Key::Escape);
    EXPECT_FALSE(PanelShown());
    EXPECT_FLOAT_EQ(Time::TimeScale(), 1.0f);
}

// Escape or pad B walks away from the nickname editor: nothing is stored, the field shows the
// nickname again, and that key does nothing else (the start button stays, no pause panel).
TEST_F(PauseMenuTest, CancelClosesTheNicknameEditorWithoutSaving) {
    const struct {
        const char* what;
        std::function<void(PauseMenuTest&)> cancel;
        const char* typed;
    } ways[] = {
        {"Escape", [](PauseMenuTest& t) { t.Key(Key::Escape); }, "Bob"},
        {"pad B", [](PauseMenuTest& t) { t.Pad(GamepadButton::B); }, "Bob"},
        {"Escape on an empty field", [](PauseMenuTest& t) { t.Key(Key::Escape); }, ""},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.what);
        NickField()->SetText("");
        OpenEditorAndType(w.typed);
        ASSERT_EQ(NickField()->GetText(), w.typed);
        w.cancel(*this);
        EXPECT_FALSE(EditorShown());
        EXPECT_EQ(Base::name, "Player");
        EXPECT_EQ(NickField()->GetText(), "Player");
        EXPECT_FALSE(Store::HasKey("Save"));
        EXPECT_TRUE(hud->startScreen->ActiveSelf());
        EXPECT_FALSE(PanelShown());
    }
    // The mouse's way out is the panel's CANCEL button.
    OpenEditorAndType("Bob");
    Button* cancel =
        SceneManager::Active()->Find("Canvas/EditNick/CancelButton")->GetComponent<Button>();
    ASSERT_TRUE(cancel->Click());
    EXPECT_FALSE(EditorShown());
    EXPECT_EQ(NickField()->GetText(), "Player");
    EXPECT_FALSE(Store::HasKey("Save"));
}

// Return in the field accepts what it holds, as the OK button does; an empty field stays open and
// keeps the keyboard, so the player types on.
TEST_F(PauseMenuTest, ReturnInTheNicknameFieldAccepts) {
    OpenEditorAndType("");
    Key(Key::Return);
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_TRUE(EditorShown());
    EXPECT_TRUE(NickField()->IsFocused());
    EXPECT_TRUE(hud->startScreen->ActiveSelf()) << "the start button is behind the panel";
    EXPECT_FALSE(Store::HasKey("Save"));

    Frame([] { Input::InjectText(" Ann "); });
    Key(Key::Return);
    // The name is on its way out with the panel: what is typed now is not part of it, and Escape
    // no longer takes it back.
    Frame([] { Input::InjectText("zzz"); });
    Key(Key::Escape);
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_FALSE(EditorShown());
    EXPECT_EQ(Base::name, "Ann");
    EXPECT_EQ(Store::GetString("Save"), R"({"lvl":0,"name":"Ann","money":0})");
    EXPECT_TRUE(hud->startScreen->ActiveSelf()) << "Return accepted; it started nothing";
}

// An editor opened over a running fight (by code: the level's button is on the start screen)
// takes the Escape that closes it; the pause panel does not open behind it.
TEST_F(PauseMenuTest, EscapeThatClosesTheEditorDoesNotPause) {
    StartWithReturn();
    OpenEditorAndType("Bob");
    Key(Key::Escape);
    EXPECT_FALSE(EditorShown());
    EXPECT_FALSE(PanelShown());
    EXPECT_FLOAT_EQ(Time::TimeScale(), 1.0f);
    Key(Key::Escape);
    EXPECT_TRUE(PanelShown()) << "the next Escape is the game's again";
}

}  // namespace
