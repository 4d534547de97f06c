// The default level as the game ships it: the files load, hold what a match needs, and a match
// started by a tap fills the arena and lets the player run.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "GameTestSupport.h"
#include "engine/app/EngineModules.h"
#include "engine/data/Assets.h"
#include "engine/data/Registry.h"
#include "engine/data/SceneLoader.h"
#include "engine/data/SceneManager.h"
#include "engine/data/TextResources.h"
#include "engine/input/Input.h"
#include "engine/physics/PhysicsModule.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Camera.h"
#include "engine/store/Store.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/GameModule.h"
#include "game/camera/CamController.h"
#include "game/fighters/MovingControl.h"
#include "game/fighters/PlayerController.h"
#include "game/match/Base.h"
#include "game/match/GameController.h"
#include "game/spline/Kq_Spline.h"
#include "game/ui/CanvasManager.h"

namespace {

using namespace engine;
using namespace game;

class Level : public testing::Test {
protected:
    void SetUp() override {
        Registry& r = Registry::Instance();
        RegisterEngine(r);
        RegisterPhysics(r);
        RegisterGame(r);
        std::string error;
        ASSERT_TRUE(SceneManager::LoadNow("Level", &error)) << error;
        gc = GameController::gController.Get();
        hud = CanvasManager::canvas.Get();
        ASSERT_NE(gc, nullptr);
        ASSERT_NE(hud, nullptr);
    }
    void TearDown() override { SceneManager::Unload(); }
    void Frame() {
        Scene* s = SceneManager::Active();
        s->RunFrame(dt);
        s->EndFrame();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }

    gametest::GameWorld world;
    GameController* gc = nullptr;
    CanvasManager* hud = nullptr;
    float dt = 1.0f / 60.0f;
};

TEST_F(Level, HoldsWhatAMatchNeeds) {
    EXPECT_EQ(gc->mods.maxPlayers, 8);
    EXPECT_GE(gc->spawners.size(), 10u);
    EXPECT_GE(gc->eMod.size(), 7u);
    EXPECT_TRUE(gc->enemy);
    EXPECT_TRUE(gc->spawnPart);
    EXPECT_TRUE(gc->lr);
    ASSERT_TRUE(PlayerController::player);
    EXPECT_TRUE(CamController::cam);
    EXPECT_TRUE(hud->startingСount);
    EXPECT_TRUE(hud->EndScreen && !hud->EndScreen->ActiveSelf());
    EXPECT_TRUE(hud->gamePlayUI && !hud->gamePlayUI->ActiveSelf());
    EXPECT_TRUE(hud->startScreen && hud->startScreen->ActiveSelf());
    // Nicknames of our own, none empty, no two alike.
    std::set<std::string> names(gc->nicknames.begin(), gc->nicknames.end());
    EXPECT_GE(gc->nicknames.size(), 50u);
    EXPECT_EQ(names.size(), gc->nicknames.size());
    EXPECT_EQ(names.count(""), 0u);
    for (const auto& n : gc->nicknames) EXPECT_EQ(n.find('\r'), std::string::npos) << n;
}

// Every template the game ships makes its copies from a kept original; each such copy must be
// exactly what reading the template's JSON makes, object for object and field for field.
TEST_F(Level, EveryShippedTemplateCopiesAsItsJsonReads) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Assets::Root() + "/templates"))
        if (entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    ASSERT_GE(names.size(), 10u);
    for (const std::string& name : names) {
        TemplateResult t = SceneLoader::LoadTemplate(name);
        ASSERT_TRUE(t) << name << ": " << t.error;
        EXPECT_TRUE(SceneLoader::TemplateHasOriginal(t.asset)) << name;
        Scene scene;
        scene.BeginLoad();
        SceneObject* copy = t.asset->Build(scene);
        SceneObject* read = SceneLoader::BuildTemplateFromJson(t.asset, scene);
        ASSERT_TRUE(copy && read) << name;
        std::string why;
        EXPECT_TRUE(SceneLoader::SameObjects(*copy, *read, &why)) << name << ": " << why;
    }
}

TEST_F(Level, ATapFillsTheArenaAndThePlayerRuns) {
    Frame();
    EXPECT_EQ(hud->enemys->GetText(), "1");
    SceneObject* start = SceneManager::Active()->Find("Canvas/StartScreen/StartButton");
    ASSERT_NE(start, nullptr);
    ASSERT_TRUE(start->GetComponent<Button>()->Click());
    int frames = 0;
    while (!gc->isStart && frames < 400) {
        Frame();
        ++frames;
    }
    ASSERT_TRUE(gc->isStart);
    EXPECT_NEAR(frames * dt, 2.5f, 2 * dt);
    ASSERT_EQ(gc->players.size(), 8u);
    EXPECT_EQ(hud->enemys->GetText(), "8");
    EXPECT_EQ(hud->ammo->GetText(), "∞");
    for (auto& p : gc->players) {
        const Vector3 at = p->GetTransform().Position();
        EXPECT_LT(std::abs(at.x), 20.0f);
        EXPECT_LT(std::abs(at.z), 20.0f);
    }
    // Everyone stands on the ground after a second of physics.
    Frames(60);
    for (auto& p : gc->players) EXPECT_NEAR(p->GetTransform().Position().y, 0.0f, 0.1f) << p->Name();
    // Only the player's fighter can enter aimed mode, so only its arc keeps its every-frame
    // build; the opponents' arcs wait for a reader.
    for (auto& p : gc->players) {
        ASSERT_TRUE(p->curve) << p->Name();
        EXPECT_EQ(p->curve->Held(), !p->isEnemy) << p->Name();
        EXPECT_EQ(p->isEnemy, p.Get() != PlayerController::player->_movingControl.Get())
            << p->Name();
    }

    MovingControl* player = PlayerController::player->_movingControl.Get();
    Joystick* stick = PlayerController::player->joy.Get();
    ASSERT_NE(stick, nullptr);
    const Vector3 from = player->GetTransform().Position();
    stick->SetOverride(true, 1.0f, 0.0f);
    Frames(60);
    const Vector3 to = player->GetTransform().Position();
    EXPECT_GT(to.x - from.x, 3.0f);
    // The camera kept its offset.
    CamController* cam = CamController::cam.Get();
    EXPECT_LT(Vector3::Distance(cam->GetTransform().Position(), to - cam->dist * cam->camDist), 1e-3f);
}


// The waiting label and the countdown that replaces it sit in the middle of the screen for the
// whole start of the match; the fighter the player is about to steer must stay visible below them,
// at every size the countdown's pulses give the label.
TEST_F(Level, TheWaitingAndCountdownLabelLeavesThePlayersFighterInSight) {
    Frame();
    const Camera* camera = Camera::Main();
    ASSERT_NE(camera, nullptr);
    const Vector3 feet = PlayerController::player->GetTransform().Position();
    const Vector2 fighter[] = {
        {camera->WorldToScreenPoint(feet).x, camera->WorldToScreenPoint(feet).y},
        {camera->WorldToScreenPoint(feet + Vector3{0, 2.2f, 0}).x,
         camera->WorldToScreenPoint(feet + Vector3{0, 2.2f, 0}).y}};
    const RectTransform* label = hud->startingСount->GetComponent<RectTransform>();
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(SceneManager::Active()->Find("Canvas/StartScreen/StartButton")->GetComponent<Button>()->Click());
    int shown = 0;
    // Through the spawning (2.5 s), the countdown and its fade.
    for (int i = 0; i < 260; ++i) {
        Frame();
        if (!label->GetObject().ActiveInHierarchy()) continue;
        ++shown;
        const UiRect r = label->ScreenRect();
        for (const Vector2& p : fighter)
            ASSERT_FALSE(r.Contains(p)) << "frame " << i << ": label " << r.x << "," << r.y << " " << r.width << "x"
                                        << r.height << " covers the fighter at " << p.x << "," << p.y;
    }
    EXPECT_GT(shown, 200);
}

// A player's taps with a real pointer, not Button::Click: whatever the start screen offers, the
// next tap on the arena still starts the match. The nickname control stays shut while its panel
// has nothing that closes it again; opened, the panel would cover the screen for good.
TEST_F(Level, EveryStartScreenControlLeavesTheMatchStartable) {
    Frame();
    auto tap = [&](SceneObject* control) {
        const UiRect r = control->GetComponent<RectTransform>()->ScreenRect();
        const Vector2 at{r.x + r.width * 0.5f, r.y + r.height * 0.5f};
        for (bool down : {true, false}) {
            Input::BeginFrame();
            Input::InjectMousePosition(at);
            Input::InjectMouseButton(MouseButton::Left, down);
            Frame();
        }
    };
    Scene& scene = *SceneManager::Active();
    SceneObject* startScreen = scene.Find("Canvas/StartScreen");
    ASSERT_NE(startScreen, nullptr);
    for (Transform* child : startScreen->GetTransform().Children()) {
        SceneObject& control = child->GetObject();
        if (!control.GetComponent<Button>() || control.Name() == "StartButton") continue;
        SCOPED_TRACE(control.Name());
        tap(&control);
        // A panel the control opened over the start screen is closed the way a player would.
        if (hud->editNickUI->ActiveSelf()) {
            Input::BeginFrame();
            Input::InjectText("Ann");
            Frame();
            Input::BeginFrame();  // the text was this frame's only
            tap(scene.Find("Canvas/EditNick/AcceptButton"));
            Frames(30);
            EXPECT_FALSE(hud->editNickUI->ActiveSelf());
        }
    }
    tap(scene.Find("Canvas/StartScreen/StartButton"));
    EXPECT_FALSE(hud->startScreen->ActiveSelf());
    Frames(200);
    EXPECT_TRUE(gc->isStart);
}
}  // namespace

namespace {

TEST_F(Level, TheNicknameEditorOpensTakesATrimmedNameAndSavesIt) {
    Frame();
    Scene& scene = *SceneManager::Active();
    Button* nick = scene.Find("Canvas/StartScreen/NickButton")->GetComponent<Button>();
    ASSERT_TRUE(nick->interactable);
    nick->Click();
    Frame();
    ASSERT_TRUE(hud->editNickUI->ActiveSelf());
    auto* field = scene.Find("Canvas/EditNick/NickField")->GetComponent<InputField>();
    EXPECT_EQ(field->characterLimit, 15);
    ASSERT_TRUE(field->IsFocused());
    Input::BeginFrame();
    Input::InjectText("  Ann  ");
    Frame();
    Input::BeginFrame();  // the text was this frame's only
    scene.Find("Canvas/EditNick/AcceptButton")->GetComponent<Button>()->Click();
    Frames(30);  // the exit animation ends in Close
    EXPECT_FALSE(hud->editNickUI->ActiveSelf());
    EXPECT_EQ(Base::name, "Ann");
    EXPECT_EQ(Store::GetString("Save"), R"({"lvl":0,"name":"Ann","money":0})");
    // Opened again, the panel is whole: the animation's shrink does not stay behind.
    nick->Click();
    Frame();
    EXPECT_EQ(hud->editNickUI->GetTransform().LocalScale(), Vector3::One());
}

TEST_F(Level, TheFightBeginsWithAMessageOverThePlayersFighter) {
    Frame();
    hud->TapStart();
    for (int frames = 0; !gc->isStart && frames < 400; ++frames) Frame();
    ASSERT_TRUE(gc->isStart);
    Frame();
    SceneObject* message = SceneManager::Active()->Find("Canvas/MessageYou");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->GetComponent<Text>()->GetText(), "YOU");
    Frames(90);
    EXPECT_EQ(SceneManager::Active()->Find("Canvas/MessageYou"), nullptr);
}

TEST_F(Level, AReloadHandsEverySlotToTheNewScene) {
    Frame();
    GameController* oldGc = gc;
    CanvasManager* oldHud = hud;
    PlayerController* oldPlayer = PlayerController::player.Get();
    CamController* oldCam = CamController::cam.Get();
    hud->Restart();
    Frame();
    ASSERT_TRUE(SceneManager::ApplyPendingLoad());
    EXPECT_TRUE(GameController::gController);
    EXPECT_NE(GameController::gController.Get(), oldGc);
    EXPECT_NE(CanvasManager::canvas.Get(), oldHud);
    EXPECT_NE(PlayerController::player.Get(), oldPlayer);
    EXPECT_NE(CamController::cam.Get(), oldCam);
    EXPECT_TRUE(CanvasManager::canvas && PlayerController::player && CamController::cam);
    // The unloaded match opened no end screen on its way out.
    EXPECT_FALSE(CanvasManager::canvas->EndScreen->ActiveSelf());
}

}  // namespace
