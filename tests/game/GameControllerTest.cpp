/*
 * Drives a match scene frame by frame and checks how its controller splits and draws nicknames,
 * loads saved progress, runs the match clock, reports results and fills the roster. Input such as
 * the names file and the save must be in place before MatchScene is built, because the controller
 * reads it while being created; analytics set-up waits for the first frame. Reports are checked as
 * exact JSON fragments taken from the recorded call list, starting at a chosen index. The current
 * controller and the level are static, so they are shared between scenes.
 */
#include "game/match/GameController.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "GameTestSupport.h"
#include "MatchFixture.h"
#include "engine/store/Store.h"
#include "game/match/Base.h"

namespace {

using namespace gametest;
using game::Base;
using game::GameController;
using Strings = std::vector<std::string>;

TEST(GameController, NicknamesSplitAtLineFeedsOnly) {
    struct Case {
        const char* name;
        std::string text;
        Strings pieces;
    };
    const Case cases[] = {
        {"plain", "Ann\nBo\nCy", {"Ann", "Bo", "Cy"}},
        {"a closing line feed gives an empty last entry", "Ann\nBo\n", {"Ann", "Bo", ""}},
        {"carriage returns stay with the piece", "Ann\r\nBo\r\n", {"Ann\r", "Bo\r", ""}},
        {"empty lines stay", "\n\nX", {"", "", "X"}},
        {"one name", "Solo", {"Solo"}},
        {"nothing", "", {""}},
        {"only a carriage return", "\r", {"\r"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // There is always one piece more than there are line feeds: "\n\nX" has two feeds and
        // gives three pieces, and empty text gives a single empty piece.
        EXPECT_EQ(GameController::SplitNicknames(c.text), c.pieces);
    }
}

TEST(GameController, CreationLoadsNamesProgressAndMoneyBeforeAnyStart) {
    GameWorld world;
    TempAssets assets;
    assets.Write("text/names.txt", "Ann\r\nBo\r\n");
    // Stored before the scene exists, since the level and coins are checked below without running
    // a frame.
    Store::SetString("Save", R"({"lvl":5,"name":"Me","money":77})");
    LogCapture log;
    MatchScene m;
    EXPECT_EQ(GameController::gController.Get(), m.gc);
    EXPECT_EQ(m.gc->nicknames, (Strings{"Ann\r", "Bo\r", ""}));
    EXPECT_EQ(Base::lvl, 5);
    EXPECT_EQ(m.gc->coins, 77);
    EXPECT_TRUE(log.Errors().empty());
    // The start step: analytics set up, then the first level-start report with the loaded level.
    EXPECT_EQ(LevelStarts(), 0);
    m.Frame(1.0f / 60.0f);
    // The level goes out as a number to the mobile and social services, but as the event name "5"
    // to gameAnalytics.
    EXPECT_EQ(CallsFrom(0), (Strings{
                                R"("service":"gameAnalytics","call":"Initialize"})",
                                R"("service":"mobile","call":"ReportEvent","event":"Level_start","params":{"level_number":5}})",
                                R"("service":"mobile","call":"SendEventsBuffer"})",
                                R"("service":"social","call":"LogAppEvent","event":"Level Start","params":{"number":5}})",
                                R"("service":"gameAnalytics","call":"AddProgressionEvent","event":"5","params":{"status":"start"}})",
                            }));
}

TEST(GameController, MissingOrEmptyNamesLogOnceAndGiveEmptyNicknames) {
    for (bool present : {false, true}) {
        SCOPED_TRACE(present ? "empty file" : "no file");
        GameWorld world;
        TempAssets assets;
        if (present) assets.Write("text/names.txt", "");
        LogCapture log;
        MatchScene m;
        // An empty file counts as an error just like a missing one, and the capture has to exist
        // before the scene to see it.
        EXPECT_EQ(log.Errors().size(), 1u);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(m.gc->GetTextName(), "");
    }
}

TEST(GameController, GetTextNameDrawsEveryEntryTheEmptyLastOneIncluded) {
    GameWorld world;
    TempAssets assets;
    assets.Write("text/names.txt", "Ann\nBo\n");
    MatchScene m;
    std::set<std::string> seen;
    // With three equally likely entries, 200 draws would miss one with a chance of roughly 2 in
    // 10^35, so the test is stable without a fixed seed.
    for (int i = 0; i < 200; ++i) seen.insert(m.gc->GetTextName());
    EXPECT_EQ(seen, (std::set<std::string>{"Ann", "Bo", ""}));
}

TEST(GameController, TheClockRunsInRealTimeOnlyOnceTheMatchStarted) {
    GameWorld world;
    TempAssets assets;
    assets.Write("text/names.txt", "A");
    MatchScene m;
    // Half a second passes before the start, and the clock must still be exactly zero.
    for (int i = 0; i < 10; ++i) m.Frame(0.05f);
    EXPECT_EQ(m.gc->time, 0.0f);
    // Set directly, so the clock is tested without going through the start button and the spawning
    // of opponents.
    m.gc->isStart = true;
    for (int i = 0; i < 10; ++i) m.Frame(0.05f);
    EXPECT_NEAR(m.gc->time, 0.5f, 1e-5f);
    // A paused game (time scale 0) stops game time, not the clock.
    Time::SetTimeScale(0.0f);
    const double gameTime = Time::GameTime();
    for (int i = 0; i < 10; ++i) m.Frame(0.05f);
    // Exact equality holds because a scale of 0 adds nothing per frame, while the clock below
    // still gains 10 × 0.05 s and goes from 0.5 to 1.0.
    EXPECT_EQ(Time::GameTime(), gameTime);
    EXPECT_NEAR(m.gc->time, 1.0f, 1e-5f);
    Time::SetTimeScale(1.0f);
    // The end screen does not stop it either.
    m.hud->EndScreen->SetActive(true);
    for (int i = 0; i < 10; ++i) m.Frame(0.05f);
    EXPECT_NEAR(m.gc->time, 1.5f, 1e-5f);
}

TEST(GameController, FinishAndFailureReportTheClockInWholeSeconds) {
    GameWorld world;
    TempAssets assets;
    assets.Write("text/names.txt", "A");
    Base::lvl = 2;
    MatchScene m;
    // Tells truncation from rounding: 59.9 must be reported as 59, not 60.
    m.gc->time = 59.9f;
    // Skips whatever was recorded before this point, so only the calls made by the finish are
    // compared.
    std::size_t from = game::AnalyticsRecorder::Calls().size();
    m.gc->OnFinishLvl();
    EXPECT_EQ(CallsFrom(from), (Strings{
                                   R"("service":"mobile","call":"ReportEvent","event":"Level_finish","params":{"level":2,"time":59,"result":"win"}})",
                                   R"("service":"mobile","call":"SendEventsBuffer"})",
                                   R"("service":"social","call":"LogAppEvent","event":"Level Finish","params":{"number":2}})",
                                   R"("service":"gameAnalytics","call":"AddProgressionEvent","event":"2","params":{"status":"complete"}})",
                               }));
    m.gc->time = 3.2f;
    from = game::AnalyticsRecorder::Calls().size();
    m.gc->OnFailedLvl();
    // The mobile service gets the same event name for a win and a loss, and only "result" differs;
    // the social event name and the gameAnalytics status change instead.
    EXPECT_EQ(CallsFrom(from), (Strings{
                                   R"("service":"mobile","call":"ReportEvent","event":"Level_finish","params":{"level":2,"time":3,"result":"lose"}})",
                                   R"("service":"mobile","call":"SendEventsBuffer"})",
                                   R"("service":"social","call":"LogAppEvent","event":"Level Fail","params":{"number":2}})",
                                   R"("service":"gameAnalytics","call":"AddProgressionEvent","event":"2","params":{"status":"fail"}})",
                               }));
}

TEST(GameController, TheRosterHoldsThePlayerFirst) {
    GameWorld world;
    TempAssets assets;
    assets.Write("text/names.txt", "A");
    // More spawners than places, so the roster size of 4 must come from maxPlayers.
    MatchScene m(MatchOptions{.maxPlayers = 4, .spawners = 6});
    m.Frame(0.05f);
    ASSERT_EQ(m.gc->players.size(), 1u);
    EXPECT_EQ(m.gc->players[0].Get(), m.player);
    m.hud->TapStart();
    // Steps 0.05 s frames for up to 5 s, so the start may still be pending when this returns;
    // hence the fatal check that follows.
    m.RunUntil(0.05f, 5.0f, [&] { return m.gc->isStart; });
    ASSERT_TRUE(m.gc->isStart);
    ASSERT_EQ(m.gc->players.size(), 4u);
    EXPECT_EQ(m.gc->players[0].Get(), m.player);
    for (std::size_t i = 1; i < 4; ++i) EXPECT_TRUE(m.gc->players[i]->isEnemy);
    EXPECT_FALSE(m.player->isEnemy);
    // The label counts the whole roster, the player included: three opponents show as 4.
    EXPECT_EQ(m.hud->enemys->GetText(), "4");
}

TEST(GameController, ASceneReloadHandsTheSlotToTheNewInstance) {
    GameWorld world;
    TempAssets assets;
    assets.Write("text/names.txt", "A");
    // Held by pointer so that the test decides when each scene dies, and the two can overlap as in
    // a reload.
    auto first = std::make_unique<MatchScene>();
    GameController* old = first->gc;
    auto second = std::make_unique<MatchScene>();
    EXPECT_EQ(GameController::gController.Get(), second->gc);
    // The old scene goes after the new one has taken the slot, so a dying controller may clear the
    // slot only while it still holds that controller.
    first.reset();
    EXPECT_EQ(GameController::gController.Get(), second->gc);
    second.reset();
    EXPECT_FALSE(GameController::gController.IsSet());
    (void)old;
}

}  // namespace
