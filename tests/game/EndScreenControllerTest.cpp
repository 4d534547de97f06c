// The end of a level in the shipped level scene: deaths caused directly (no combat), the reports,
// the texts, the button's fade into a reload, and what the store holds afterwards.

#include "game/ui/EndScreenController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LevelRun.h"
#include "engine/store/Store.h"
#include "game/match/Base.h"

namespace {

using namespace gametest;
using game::Base;
using game::EndScreenController;
using Strings = std::vector<std::string>;

EndScreenController* Panel() {
    return LevelRun::Hud()->EndScreen->GetComponent<EndScreenController>();
}

// The four calls of one level-end report, as CallsFrom shows them.
Strings EndReport(int level, int seconds, bool won) {
    const std::string lv = std::to_string(level);
    return {
        R"("service":"mobile","call":"ReportEvent","event":"Level_finish","params":{"level":)" +
            lv + R"(,"time":)" + std::to_string(seconds) + R"(,"result":")" +
            (won ? "win" : "lose") + R"("}})",
        R"("service":"mobile","call":"SendEventsBuffer"})",
        R"("service":"social","call":"LogAppEvent","event":")" +
            std::string(won ? "Level Finish" : "Level Fail") + R"(","params":{"number":)" + lv +
            "}}",
        R"("service":"gameAnalytics","call":"AddProgressionEvent","event":")" + lv +
            R"(","params":{"status":")" + (won ? "complete" : "fail") + R"("}})",
    };
}

TEST(EndScreenController, AWonLevelReportsOnceRaisesTheLevelAndTheButtonStoresIt) {
    LevelRun run;
    run.StartMatch();
    ASSERT_EQ(run.Gc()->players.size(), 2u);
    run.Seconds(1.5f);
    game::MovingControl* opponent = run.Gc()->players[1].Get();
    const std::size_t before = game::AnalyticsRecorder::Calls().size();
    LevelRun::Kill(opponent);
    run.Frame();  // destroyed at the frame's end: the roster holds one, the panel is shown
    EXPECT_TRUE(run.Hud()->EndScreen->ActiveSelf());
    run.Frame();  // the panel's first frame
    ASSERT_NE(Panel(), nullptr);
    EXPECT_TRUE(Panel()->Decided());
    EXPECT_TRUE(Panel()->Victory());
    EXPECT_EQ(Base::lvl, 1);
    // The clock: about 1.5 s since the match started, truncated; the level played was 0.
    EXPECT_EQ(CallsFrom(before), EndReport(0, 1, true));
    EXPECT_EQ(LevelRun::Text("Canvas/EndScreen/Header"), "LEVEL 1\nCOMPLETED");
    EXPECT_EQ(LevelRun::Text("Canvas/EndScreen/MoneyWon"), " 0");

    // The dropped coins collect themselves behind the panel, and the amount counts up.
    run.Seconds(2.0f);
    const int won = run.Gc()->coins;
    EXPECT_GE(won, 5);
    EXPECT_LE(won, 9);
    EXPECT_EQ(LevelRun::Text("Canvas/EndScreen/MoneyWon"), " " + std::to_string(won));
    EXPECT_EQ(CallsFrom(before).size(), 4u) << "the panel reports once";

    // The button: money stored, saved at once, the scene replaced once the fade covers it.
    game::GameController* old = run.Gc();
    ASSERT_TRUE(LevelRun::Click("Canvas/EndScreen/NextButton"));
    EXPECT_EQ(Base::money, won);
    EXPECT_EQ(Store::GetString("Save"),
              R"({"lvl":1,"name":"Player","money":)" + std::to_string(won) + "}");
    EXPECT_EQ(SceneFade::Phase(), FadePhase::Out);
    EXPECT_EQ(SceneFade::Cover().r, 0.0f);
    run.Seconds(0.25f);
    EXPECT_EQ(run.Gc(), old) << "half covered, the old level still runs";
    EXPECT_NEAR(SceneFade::Amount(), 0.5f, 0.02f);
    run.Seconds(0.25f);
    EXPECT_NE(run.Gc(), old);
    EXPECT_EQ(SceneFade::Phase(), FadePhase::In);
    run.Seconds(0.5f);
    EXPECT_FALSE(SceneFade::Active());
    // The new match starts from the stored record and reports the raised level.
    EXPECT_EQ(run.Gc()->coins, won);
    EXPECT_FALSE(run.Hud()->EndScreen->ActiveSelf());
    const auto& calls = game::AnalyticsRecorder::Calls();
    EXPECT_EQ(calls.back().call, "AddProgressionEvent");
    EXPECT_EQ(*calls.back().event, "1");
}

TEST(EndScreenController, ALostLevelKeepsTheLevelAndStoresTheMoneyWon) {
    LevelRun run;
    Base::lvl = 4;
    Base::money = 10;
    run.Gc()->coins = 10;
    run.StartMatch();
    run.Seconds(0.5f);
    run.Gc()->coins += 7;  // seven coins collected in the match
    const std::size_t before = game::AnalyticsRecorder::Calls().size();
    LevelRun::Kill(LevelRun::Player());
    run.Frames(2);
    ASSERT_TRUE(Panel() && Panel()->Decided());
    EXPECT_FALSE(Panel()->Victory());
    EXPECT_EQ(CallsFrom(before), EndReport(4, 0, false));
    EXPECT_EQ(Base::lvl, 4);
    EXPECT_EQ(LevelRun::Text("Canvas/EndScreen/Header"), "You Lose");
    EXPECT_EQ(LevelRun::Text("Canvas/EndScreen/MoneyWon"), " 7");
    ASSERT_TRUE(LevelRun::Click("Canvas/EndScreen/NextButton"));
    EXPECT_EQ(Store::GetString("Save"), R"({"lvl":4,"name":"Player","money":17})");
    // A second press while the fade runs (however it arrives: the panel's input is blocked)
    // does not restart the fade.
    run.Frame();
    EXPECT_TRUE(run.Gc()->GetScene().InputBlocked());
    const float covered = SceneFade::Amount();
    Panel()->NextButton();
    EXPECT_EQ(SceneFade::Amount(), covered);
    run.Seconds(1.0f);
    EXPECT_FALSE(SceneFade::Active());
    EXPECT_EQ(run.Gc()->coins, 17);
    EXPECT_FALSE(run.Gc()->GetScene().InputBlocked());
}

TEST(EndScreenController, AnEmptyRosterAtTheOpeningIsADefeatAndOneLaterKeepsTheTexts) {
    {
        SCOPED_TRACE("both fall in one frame");
        LevelRun run;
        run.StartMatch();
        LogCapture log;
        LevelRun::Kill(run.Gc()->players[1].Get());
        LevelRun::Kill(LevelRun::Player());
        run.Frames(3);
        EXPECT_TRUE(run.Gc()->players.empty());
        ASSERT_TRUE(Panel() && Panel()->Decided());
        EXPECT_FALSE(Panel()->Victory());
        EXPECT_EQ(LevelRun::Text("Canvas/EndScreen/Header"), "You Lose");
        EXPECT_EQ(Base::lvl, 0);
        EXPECT_EQ(CountCalls("social", "LogAppEvent", "Level Fail"), 1);
    }
    {
        SCOPED_TRACE("the winner falls behind the open panel");
        LevelRun run;
        run.StartMatch();
        LevelRun::Kill(run.Gc()->players[1].Get());
        run.Frames(2);
        ASSERT_TRUE(Panel() && Panel()->Victory());
        LevelRun::Kill(LevelRun::Player());
        run.Frames(3);
        EXPECT_TRUE(run.Gc()->players.empty());
        EXPECT_EQ(LevelRun::Text("Canvas/EndScreen/Header"), "LEVEL 1\nCOMPLETED");
        EXPECT_EQ(CountCalls("mobile", "ReportEvent", "Level_finish"), 1)
            << "no second end is reported";
    }
}

TEST(EndScreenController, UpWritesTheHeaderForEitherOutcome) {
    LevelRun run;
    Base::lvl = 12;
    Base::money = 3;
    run.Gc()->coins = 8;
    SceneObject* panel = run.Hud()->EndScreen.Get();
    EndScreenController* end = panel->GetComponent<EndScreenController>();
    const struct {
        bool victory;
        const char* header;
    } cases[] = {{true, "LEVEL 12\nCOMPLETED"}, {false, "You Lose"}};
    for (const auto& c : cases) {
        end->Up(c.victory);
        EXPECT_EQ(LevelRun::Text("Canvas/EndScreen/Header"), c.header);
        EXPECT_EQ(LevelRun::Text("Canvas/EndScreen/MoneyWon"), " 5");
    }
}

}  // namespace
