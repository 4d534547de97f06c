// The bot and the script run every frame of an unattended run: once settled (start tapped, no
// script line due) neither may touch the heap.

#include <gtest/gtest.h>

#include "../core/CountingAllocator.h"
#include "engine/app/Autopilot.h"
#include "engine/app/InputScript.h"
#include "engine/core/Core.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Joystick.h"

using namespace engine;

namespace {

// Runs where the stick points, so the bot keeps steering, reaching waypoints and turning.
struct Runner : Component {
    Ref<Joystick> stick;
    void OnFrame() override {
        const Joystick* j = stick.Get();
        if (!j) return;
        Vector3 p = GetTransform().Position();
        p.x = Mathf::Clamp(p.x + j->Horizontal() * 6.0f * Time::DeltaTime(), -8.0f, 8.0f);
        p.z = Mathf::Clamp(p.z + j->Vertical() * 6.0f * Time::DeltaTime(), -8.0f, 8.0f);
        GetTransform().SetPosition(p);
    }
};

}  // namespace

TEST(AutopilotAllocation, ASettledFrameOfTheBotAndTheScriptAllocatesNothing) {
    Time::Reset();
    Input::Reset();
    Autopilot::ResetHooks();
    Autopilot::SetStartControl("StartButton");
    Autopilot::SetArena({0, 0}, {15, 15});
    Scene scene("Alloc");
    SceneObject* canvas = scene.CreateObject("Canvas");
    Joystick* stick =
        scene.CreateObject("Stick", &canvas->GetTransform())->AddComponent<Joystick>();
    scene.CreateObject("StartButton", &canvas->GetTransform())->AddComponent<Button>();
    auto* runner = scene.CreateObject("Player")->AddComponent<Runner>();
    runner->stick = stick;
    Autopilot::SetPlayerLocator([runner](Vector3& p) {
        p = runner->GetTransform().Position();
        return true;
    });
    InputScript script;
    std::string error;
    ASSERT_TRUE(InputScript::Parse("0 key W\n0.1 stick 0 1\n1000 tap StartButton", script, &error))
        << error;
    Autopilot bot(3);
    auto frame = [&] {
        Input::BeginFrame();
        const double t = UpcomingGameTime(1.0f / 60.0f);
        bot.Update(&scene, t);
        script.Fire(&scene, t);
        scene.RunFrame(1.0f / 60.0f);
        scene.EndFrame();
    };
    for (int i = 0; i < 120; ++i) frame();
    ASSERT_EQ(bot.Stats().startTaps, 1);

    // Twenty seconds of steering, turning and waypoints; only the bot and the script are counted.
    std::uint64_t counted = 0;
    for (int i = 0; i < 1200; ++i) {
        Input::BeginFrame();
        const double t = UpcomingGameTime(1.0f / 60.0f);
        {
            alloccount::Scope scope;
            bot.Update(&scene, t);
            script.Fire(&scene, t);
            counted += scope.Count();
        }
        scene.RunFrame(1.0f / 60.0f);
        scene.EndFrame();
    }
    EXPECT_EQ(counted, 0u);
    EXPECT_GE(bot.Stats().waypointsReached + bot.Stats().stuckTurns, 3)
        << "the counted frames did steer";
    Autopilot::ResetHooks();
    Input::Reset();
}
