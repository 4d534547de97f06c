// The default level on every shape of screen, from a portrait phone to an ultrawide monitor: the
// HUD's controls neither overlap nor leave the screen, and the camera shows every spawn point.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameTestSupport.h"
#include "engine/app/EngineModules.h"
#include "engine/data/Registry.h"
#include "engine/data/SceneManager.h"
#include "engine/physics/PhysicsModule.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "game/GameModule.h"
#include "game/match/GameController.h"
#include "game/ui/CanvasManager.h"

namespace {

using namespace engine;
using namespace game;

struct Shape {
    int width, height;
};
constexpr Shape kShapes[] = {{720, 1280}, {800, 600}, {1280, 720}, {1920, 1080}, {2560, 1080}};

std::string Name(const Shape& s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height);
}

class ScreenShapes : public testing::Test {
protected:
    void SetUp() override {
        Registry& r = Registry::Instance();
        RegisterEngine(r);
        RegisterPhysics(r);
        RegisterGame(r);
        std::string error;
        ASSERT_TRUE(SceneManager::LoadNow("Level", &error)) << error;
        scene = SceneManager::Active();
        ASSERT_NE(scene->FindComponent<Canvas>(), nullptr);
    }
    void TearDown() override {
        SceneManager::Unload();
        Screen::Reset();
    }
    void Frame() {
        scene->RunFrame(1.0f / 60.0f);
        scene->EndFrame();
    }
    // The panel's controls laid out on the current screen, each named by its path.
    void ExpectApart(const std::vector<const char*>& paths, const Shape& shape) {
        Canvas* canvas = scene->FindComponent<Canvas>();
        canvas->Layout();
        std::vector<std::pair<std::string, UiRect>> rects;
        for (const char* path : paths) {
            SceneObject* o = scene->Find(path);
            ASSERT_NE(o, nullptr) << path;
            const RectTransform* rt = o->GetComponent<RectTransform>();
            ASSERT_NE(rt, nullptr) << path;
            rects.emplace_back(path, rt->ScreenRect());
        }
        const float w = static_cast<float>(shape.width), h = static_cast<float>(shape.height);
        for (std::size_t i = 0; i < rects.size(); ++i) {
            const auto& [name, r] = rects[i];
            EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= w + 0.5f &&
                        r.y + r.height <= h + 0.5f)
                << name << " leaves the screen: " << r.x << "," << r.y << " " << r.width << "x"
                << r.height;
            for (std::size_t j = i + 1; j < rects.size(); ++j) {
                const UiRect& q = rects[j].second;
                const bool apart = r.x + r.width <= q.x || q.x + q.width <= r.x ||
                                   r.y + r.height <= q.y || q.y + q.height <= r.y;
                EXPECT_TRUE(apart) << name << " overlaps " << rects[j].first;
            }
        }
    }

    gametest::GameWorld world;
    Scene* scene = nullptr;
};

TEST_F(ScreenShapes, TheHudsControlsNeitherOverlapNorLeaveTheScreen) {
    Frame();
    SceneObject* gamePlay = scene->Find("Canvas/GamePlay");
    ASSERT_NE(gamePlay, nullptr);
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(Name(shape));
        Screen::SetSize(shape.width, shape.height);
        // The start screen as the player first sees it (the frame-rate label is always there).
        ExpectApart({"Canvas/StartScreen/Title", "Canvas/StartScreen/Tap",
                     "Canvas/StartScreen/MoneyCaption", "Canvas/StartScreen/MoneyLabel",
                     "Canvas/StartScreen/NickButton", "Canvas/Fps"},
                    shape);
        // The match: counters, restart, the stick, the waiting and countdown label.
        ExpectApart({"Canvas/GamePlay/Fighters", "Canvas/GamePlay/Coins", "Canvas/GamePlay/Ammo",
                     "Canvas/GamePlay/RestartButton", "Canvas/GamePlay/Joystick", "Canvas/Fps"},
                    shape);
        // The waiting label and countdown, faded as the gameplay interface appears: on screen,
        // clear of the controls in the corners.
        ExpectApart(
            {"Canvas/StartingCount", "Canvas/GamePlay/Joystick", "Canvas/GamePlay/RestartButton"},
            shape);
        // The panels over the match.
        ExpectApart(
            {"Canvas/EndScreen/Header", "Canvas/EndScreen/MoneyWon", "Canvas/EndScreen/NextButton"},
            shape);
        ExpectApart(
            {"Canvas/EditNick/Title", "Canvas/EditNick/NickField", "Canvas/EditNick/CancelButton",
             "Canvas/EditNick/AcceptButton"},
            shape);
        ExpectApart({"Canvas/Pause/Title", "Canvas/Pause/ResumeButton",
                     "Canvas/Pause/RestartButton", "Canvas/Pause/QuitButton", "Canvas/Fps"},
                    shape);
    }
}

// Where the opponents appear is where the player looks first: every spawn point is in the picture
// when the match starts, whatever the shape of the screen.
TEST_F(ScreenShapes, EverySpawnPointIsOnScreenAtTheStart) {
    Frame();
    const GameController* gc = GameController::gController.Get();
    ASSERT_NE(gc, nullptr);
    ASSERT_GE(gc->spawners.size(), 10u);
    const Camera* camera = Camera::Main();
    ASSERT_NE(camera, nullptr);
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(Name(shape));
        Screen::SetSize(shape.width, shape.height);
        for (const auto& spawn : gc->spawners) {
            ASSERT_TRUE(spawn);
            // The feet and the head of a fighter standing there.
            for (const float up : {0.0f, 2.0f}) {
                const Vector3 p = camera->WorldToScreenPoint(spawn->GetTransform().Position() +
                                                             Vector3{0, up, 0});
                EXPECT_GT(p.z, 0.0f) << spawn->Name();
                EXPECT_TRUE(p.x >= 0 && p.x <= shape.width && p.y >= 0 && p.y <= shape.height)
                    << spawn->Name() << " at " << p.x << "," << p.y;
            }
        }
    }
}

}  // namespace
