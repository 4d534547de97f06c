/*
 * Steps a scene fade frame by frame and checks its phase, its amount, its colour and which scene
 * is active. A fade covers the old scene, lets the new one load once the cover is complete, then
 * uncovers it. The fixture's frame helper runs the scene, the fade and the pending load in a fixed
 * order that the expected frame counts depend on. A probe system inside each test scene counts
 * whether input was processed or blocked.
 */
#include "engine/data/SceneFade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "TestAssets.h"
#include "TestTypes.h"
#include "engine/core/Log.h"
#include "engine/data/SceneManager.h"

using namespace engine;
using namespace test_types;
using testing_assets::TestAssets;

namespace {

// Counts which input phase the scene it lives in ran.
struct InputProbe final : SceneSystem {
    using SceneSystem::SceneSystem;
    // The counters belong to one scene's system, so they start from zero again once another scene
    // is active.
    int processed = 0;
    int blocked = 0;
    void ProcessInput() override { ++processed; }
    void BlockInput() override { ++blocked; }
};

struct Probed : Component {
    std::string label;
    // Asking for the system here gives each scene that holds a Probed its own probe, which Probe()
    // relies on when it dereferences the result of FindSystem.
    void OnCreate() override { GetScene().System<InputProbe>(); }
};

class SceneFadeTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTestTypes();
        static bool registered = false;
        if (!registered) {
            Registry::Instance().Component<Probed>("Probed").Field("label", &Probed::label);
            registered = true;
        }
        // The clock and the fade are reached through static calls, so their state would otherwise
        // carry over from one test to the next.
        Time::Reset();
        SceneFade::Reset();
        assets.Scene(
            "Menu",
            R"({"objects": [{"name": "M", "components": [{"type": "Probed", "label": "menu"}]}]})");
        assets.Scene(
            "Level",
            R"({"objects": [{"name": "L", "components": [{"type": "Probed", "label": "level"}]}]})");
        // The label takes a string, so the 5 makes this scene fail when it is loaded, although a
        // file of that name exists.
        assets.Scene("Broken",
                     R"({"objects": [{"components": [{"type": "Probed", "label": 5}]}]})");
        ASSERT_TRUE(SceneManager::LoadNow("Menu"));
    }
    void TearDown() override {
        SceneFade::Reset();
        SceneManager::Unload();
        Time::Reset();
    }
    // One frame as the app runs it.
    void Frame(float dt) {
        // The pointer is used only up to EndFrame, since ApplyPendingLoad can replace the active
        // scene. AfterLoad comes last so that the fade continues with the load's outcome already
        // settled.
        Scene* s = SceneManager::Active();
        s->RunFrame(dt);
        SceneFade::Update(dt);
        s->EndFrame();
        SceneManager::ApplyPendingLoad();
        SceneFade::AfterLoad();
    }
    static InputProbe& Probe() { return *SceneManager::Active()->FindSystem<InputProbe>(); }
    TestAssets assets;
};

TEST_F(SceneFadeTest, CoversLoadsWhenCoveredAndUncoversOverTheNewScene) {
    EXPECT_EQ(SceneFade::HalfSeconds(2.0f), 0.5f);
    Scene* menu = SceneManager::Active();
    ASSERT_TRUE(SceneFade::Begin("Level", Color{0, 0, 0, 1}, 2.0f));
    EXPECT_EQ(SceneFade::Phase(), FadePhase::Out);
    // 0.125 s frames: a quarter of a half per frame at multiplier 2.
    const float expectedOut[] = {0.25f, 0.5f, 0.75f};
    for (float a : expectedOut) {
        Frame(0.125f);
        EXPECT_EQ(SceneFade::Phase(), FadePhase::Out);
        EXPECT_FLOAT_EQ(SceneFade::Amount(), a);
        EXPECT_EQ(SceneManager::Active(), menu) << "the old scene runs on until it is covered";
        EXPECT_FLOAT_EQ(SceneFade::Cover().a, a);
    }
    // Read before the fourth frame, because after it Probe() returns the new scene's counters.
    EXPECT_EQ(Probe().processed, 0) << "the old scene's input is blocked from the first frame";
    EXPECT_EQ(Probe().blocked, 3);
    Frame(0.125f);  // covered: the load happens at this frame's end
    EXPECT_NE(SceneManager::Active(), menu);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Level");
    EXPECT_EQ(SceneFade::Phase(), FadePhase::In);
    EXPECT_EQ(SceneFade::Amount(), 1.0f);
    const float expectedIn[] = {0.75f, 0.5f, 0.25f};
    for (float a : expectedIn) {
        Frame(0.125f);
        EXPECT_EQ(SceneFade::Phase(), FadePhase::In);
        EXPECT_FLOAT_EQ(SceneFade::Amount(), a);
    }
    Frame(0.125f);
    EXPECT_EQ(SceneFade::Phase(), FadePhase::Idle);
    EXPECT_EQ(SceneFade::Amount(), 0.0f);
    EXPECT_EQ(SceneFade::Completed(), 1);
    EXPECT_EQ(Probe().processed, 4) << "the new scene takes input while it is uncovered";
    EXPECT_EQ(Probe().blocked, 0);
}

TEST_F(SceneFadeTest, ASecondRequestDuringAFadeIsIgnored) {
    ASSERT_TRUE(SceneFade::Begin("Level", Color{0, 0, 0, 1}, 2.0f));
    Frame(0.125f);
    LogCapture log;
    EXPECT_FALSE(SceneFade::Begin("Menu", Color{1, 1, 1, 1}, 10.0f));
    EXPECT_EQ(log.Debug().size(), 1u);
    EXPECT_EQ(SceneFade::TargetScene(), "Level");
    // With the frame above this makes four, enough to cover at multiplier 2 and swap the scene.
    for (int i = 0; i < 3; ++i) Frame(0.125f);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Level");
    EXPECT_EQ(SceneFade::Cover().r, 0.0f) << "the first fade's colour stays";
    // During the fade-in too.
    EXPECT_FALSE(SceneFade::Begin("Menu", Color{0, 0, 0, 1}, 2.0f));
    for (int i = 0; i < 4; ++i) Frame(0.125f);
    EXPECT_FALSE(SceneFade::Active());
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Level");
    EXPECT_TRUE(SceneFade::Begin("Menu", Color{0, 0, 0, 1}, 2.0f))
        << "once idle, a new fade starts";
}

TEST_F(SceneFadeTest, RefusesWhatCannotFadeAndLeavesTheSceneAlone) {
    const struct {
        const char* scene;
        float multiplier;
    } cases[] = {
        {"Nowhere", 2.0f}, {"../Level", 2.0f}, {"Level", 0.0f},
        {"Level", -1.0f},  {"Level", NAN},     {"Level", INFINITY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.scene) + " x" + std::to_string(c.multiplier));
        LogCapture log;
        EXPECT_FALSE(SceneFade::Begin(c.scene, Color{0, 0, 0, 1}, c.multiplier));
        // The capture is made anew for each case, so one error is expected per refusal.
        EXPECT_EQ(log.Errors().size(), 1u);
        EXPECT_EQ(SceneFade::Phase(), FadePhase::Idle);
        EXPECT_FALSE(SceneManager::Active()->InputBlocked());
    }
}

TEST_F(SceneFadeTest, ARefusedLoadFadesBackInOverTheOldSceneAndGivesItsInputBack) {
    Scene* menu = SceneManager::Active();
    ASSERT_TRUE(SceneFade::Begin("Broken", Color{0, 0, 0, 1}, 4.0f));
    LogCapture log;
    // At multiplier 4 a half takes two frames of 0.125 s, so the load is tried and refused at the
    // end of the second.
    for (int i = 0; i < 2; ++i) Frame(0.125f);
    EXPECT_EQ(SceneManager::Active(), menu);
    EXPECT_EQ(SceneFade::Phase(), FadePhase::In);
    EXPECT_FALSE(menu->InputBlocked());
    EXPECT_FALSE(log.Errors().empty());
    for (int i = 0; i < 2; ++i) Frame(0.125f);
    EXPECT_EQ(SceneFade::Phase(), FadePhase::Idle);
}

TEST_F(SceneFadeTest, RunsOnRealTimeSoAPausedGameStillChangesScene) {
    Time::SetTimeScale(0.0f);
    ASSERT_TRUE(SceneFade::Begin("Level", Color{0, 0, 0, 1}, 2.0f));
    // Four frames to cover and four to uncover, the same as at normal time scale.
    for (int i = 0; i < 8; ++i) Frame(0.125f);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Level");
    EXPECT_EQ(SceneFade::Phase(), FadePhase::Idle);
    Time::SetTimeScale(1.0f);
}

}  // namespace
