/*
 * Checks what the HUD shows and when: counters that change text and pulse on a refresh, the ammo
 * and frame rate labels, the start screen and the restart. Counters are pulled from the match
 * controller by UpCanvas, so a value changed in the controller stays unseen until that call. Most
 * tests run on HudRun's small match scene. The restart test goes through a real scene file and the
 * scene manager, because it has to replace the whole level.
 */
#include "game/ui/CanvasManager.h"

#include <gtest/gtest.h>

#include <string>

#include "GameTestSupport.h"
#include "MatchFixture.h"
#include "engine/data/Registry.h"
#include "engine/data/SceneManager.h"
#include "engine/store/Store.h"
#include "game/GameModule.h"

namespace {

using namespace gametest;
using game::Base;

// The pulse is a state of the label's own animator, so it shows up only after a frame has let the
// animator react.
bool Pulsing(const Ref<Text>& label) {
    return label->GetComponent<Animator>()->CurrentStateName() == "PingPong";
}

struct HudRun {
    GameWorld world;
    TempAssets assets;
    std::unique_ptr<MatchScene> m;
    explicit HudRun(MatchOptions o = {}) {
        // Written before the match scene is built, which needs the file in place.
        assets.Write("text/names.txt", "A");
        m = std::make_unique<MatchScene>(o);
    }
};

TEST(CanvasManager, StartShowsTheCountersAndTheSavedMoney) {
    GameWorld world;
    TempAssets assets;
    assets.Write("text/names.txt", "A");
    // The record has to be in the store before the scene is built; this is why the test does not
    // use HudRun, which builds it at once.
    Store::SetString("Save", R"({"lvl":1,"name":"P","money":250})");
    MatchScene m;
    // Already set before the first frame, so other objects can reach the HUD from their own start.
    EXPECT_EQ(CanvasManager::canvas.Get(), m.hud);
    m.Frame(0.02f);
    EXPECT_EQ(m.hud->enemys->GetText(), "1");
    EXPECT_EQ(m.hud->coins->GetText(), "250");
    EXPECT_EQ(m.hud->money->GetText(), "250");
    EXPECT_EQ(m.hud->ammo->GetText(), "12");
    // Live money moves, the saved money shown does not.
    m.gc->coins = 260;
    m.hud->UpCanvas();
    EXPECT_EQ(m.hud->coins->GetText(), "260");
    EXPECT_EQ(m.hud->money->GetText(), "250");
}

TEST(CanvasManager, EndlessBulletsShowInfinityOtherwiseTheSceneTextStays) {
    for (bool endless : {false, true}) {
        HudRun run(MatchOptions{.endlessBullets = endless, .ammoText = "ammo 30"});
        for (int i = 0; i < 5; ++i) run.m->Frame(0.02f);
        EXPECT_EQ(run.m->hud->ammo->GetText(), endless ? "∞" : "ammo 30");
    }
}

TEST(CanvasManager, ACounterPulsesOnlyWhenItsShownValueChanges) {
    HudRun run;
    MatchScene& m = *run.m;
    m.Frame(0.02f);
    // Settle the start pulses (both counters went from "" to a number).
    for (int i = 0; i < 100; ++i) m.Frame(0.02f);
    ASSERT_FALSE(Pulsing(m.hud->enemys));
    ASSERT_FALSE(Pulsing(m.hud->coins));

    // A refresh with unchanged values: the texts are already the same, so no pulse may start.
    m.hud->UpCanvas();
    m.Frame(0.02f);
    EXPECT_FALSE(Pulsing(m.hud->enemys));
    EXPECT_FALSE(Pulsing(m.hud->coins));

    // Coins go from 0 to 1 while the opponents stay the same, so just one of the two labels
    // pulses.
    m.gc->coins += 1;
    m.hud->UpCanvas();
    m.Frame(0.02f);
    EXPECT_TRUE(Pulsing(m.hud->coins));
    EXPECT_FALSE(Pulsing(m.hud->enemys));
    EXPECT_EQ(m.hud->coins->GetText(), "1");

    // A death alone refreshes nothing; the next coin brings both counters up to date.
    for (int i = 0; i < 100; ++i) m.Frame(0.02f);
    // Empties the list directly, without a counter refresh, so the label keeps its old "1".
    m.gc->players.clear();
    m.Frame(0.02f);
    EXPECT_EQ(m.hud->enemys->GetText(), "1");
    m.gc->coins += 1;
    m.hud->UpCanvas();
    m.Frame(0.02f);
    EXPECT_EQ(m.hud->enemys->GetText(), "0");
    EXPECT_TRUE(Pulsing(m.hud->enemys));
    EXPECT_TRUE(Pulsing(m.hud->coins));
}

// The fraction is cut, not rounded: 1 / 0.0167 is 59.9 and shows 59, and 2 s per frame shows 0.
// Zero or negative time has no rate and gives -1.
TEST(CanvasManager, FramesPerSecondTruncate) {
    struct Case {
        float seconds;
        int shown;
    };
    const Case cases[] = {
        {1.0f / 60.0f, 60}, {0.03f, 33}, {1.0f / 30.0f, 30}, {1.0f / 144.0f, 144}, {0.0167f, 59},
        {0.1f, 10},         {0.5f, 2},   {2.0f, 0},          {0.0f, -1},           {-0.01f, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(CanvasManager::FramesPerSecond(c.seconds), c.shown);
    }
}

TEST(CanvasManager, TheFrameRateLabelFollowsRealTimeEvenWhenPaused) {
    HudRun run;
    run.m->Frame(0.03f);
    EXPECT_EQ(run.m->hud->fps->GetText(), "33");
    // Game time stands still at scale 0, yet the label must go from 33 to 60 with the real length
    // of the frame.
    Time::SetTimeScale(0.0f);
    run.m->Frame(1.0f / 60.0f);
    EXPECT_EQ(run.m->hud->fps->GetText(), "60");
    // The scale is global and would leave later tests paused.
    Time::SetTimeScale(1.0f);
}

TEST(CanvasManager, TapHidesTheStartScreenAndSpawnsTheNicknamePanelOpens) {
    HudRun run;
    MatchScene& m = *run.m;
    m.Frame(0.02f);
    EXPECT_TRUE(m.hud->startScreen->ActiveSelf());
    m.hud->TapStart();
    EXPECT_FALSE(m.hud->startScreen->ActiveSelf());
    EXPECT_TRUE(m.countLabel->GetObject().ActiveSelf());
    EXPECT_FALSE(m.hud->editNickUI->ActiveSelf());
    m.hud->OnEditNickName();
    EXPECT_TRUE(m.hud->editNickUI->ActiveSelf());
}

// The HUD's restart, through real scene files and the scene manager.
TEST(CanvasManager, RestartReloadsTheLevelWithoutSaving) {
    GameWorld world;
    TempAssets assets;
    assets.Write("text/names.txt", "A");
    // The scene file names its components by type, so the types must be registered before it is
    // loaded.
    game::RegisterGame(Registry::Instance());
    assets.Write("scenes/Arena.json", R"({"objects": [
        {"name": "GameController", "components": [{"type": "GameController", "mods": {"modForceBody": 1, "maxPlayers": 1}}]},
        {"name": "Canvas", "components": [{"type": "CanvasManager"}]}
    ]})");
    Store::SetString("Save", R"({"lvl":2,"name":"P","money":40})");
    ASSERT_TRUE(SceneManager::LoadNow("Arena"));
    GameController* first = GameController::gController.Get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->coins, 40);
    first->coins = 95;  // collected in the match being abandoned
    Base::lvl = 3;      // a win not yet saved
    // Restart merely requests the load; the scene is replaced in ApplyPendingLoad below. After
    // that the first controller may be compared as an address but not read.
    CanvasManager::canvas->Restart();
    EXPECT_TRUE(SceneManager::ApplyPendingLoad());
    GameController* second = GameController::gController.Get();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // The new controller takes 40 from the record, not the 95 of the abandoned match, and level 3
    // falls back to 2 in the same way.
    EXPECT_EQ(second->coins, 40);
    EXPECT_EQ(Base::lvl, 2);
    EXPECT_EQ(Store::GetString("Save"), R"({"lvl":2,"name":"P","money":40})");
    // Takes the scene down while the world and the assets it was loaded from still exist, and
    // leaves no active scene to the next test.
    SceneManager::Unload();
}

}  // namespace
