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
#include "engine/ui/Button.h"
#include "engine/ui/UiSystem.h"
#include "game/GameModule.h"
#include "game/fighters/MovingControl.h"
#include "game/fighters/PlayerController.h"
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

}  // namespace
