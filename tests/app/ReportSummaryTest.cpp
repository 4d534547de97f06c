#include "engine/app/ReportSummary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace engine;
using Json = nlohmann::ordered_json;

namespace {

Json Basics() {
    return Json::parse(
        R"({"scene": "Level", "frames": 3600, "gameSeconds": 60.0000012, "realSeconds": 60.0,
        "wallSeconds": 1.234, "objects": 180, "seed": 18446744073709551615, "frameTime": 0.0166667,
        "runner": "headless"})");
}

}  // namespace

TEST(ReportSummary, AMatchReportSaysWhoIsLeftAndWhereThePlayerIs) {
    Json r = Basics();
    r["match"] = Json::parse(R"({"isStart": true, "clock": 57.25, "coins": 12,
        "roster": [
          {"nickname": "Rook", "player": false, "hp": 2, "position": [1, 0, 2]},
          {"nickname": "Nova", "player": true, "hp": 3, "position": [-4.25, 0.02, 7.5]},
          {"nickname": "Fen", "player": false, "hp": 0, "position": [0, 0, 0]}],
        "end": {"reached": true, "how": "one fighter left", "atClock": 51.25},
        "combat": {"thrownStraight": 5, "thrownAimed": 2, "hits": 3, "blocks": 1,
                   "deaths": [{"time": 21.25, "fighter": 2, "role": "opponent", "killer": 1},
                              {"time": 40.5, "fighter": 3, "role": "opponent", "killer": null}]},
        "Base": {"lvl": 2, "name": "Nova", "money": 140}})");
    r["autopilot"] = Json::parse(R"({"startTaps": 1, "waypointsReached": 14, "stuckTurns": 3})");
    r["inputScript"] = Json::parse(R"({"lines": 4, "fired": 4, "failed": 1})");
    EXPECT_EQ(SummarizeReport(r),
              "Ball Arena: headless run of Level, seed 18446744073709551615\n"
              "  played     60.0 game seconds in 3600 frames (1.23 s on the clock)\n"
              "  match      started (isStart true), clock 57.2 s\n"
              "  fighters   2 alive of 3 in the roster\n"
              "  ending     reached: one fighter left at clock 51.2 s\n"
              "  player     \"Nova\", 3 hp at (-4.2, 0.0, 7.5)\n"
              "  balls      7 flew (5 straight, 2 aimed), 3 hit, 1 blocked\n"
              "  died       opponent #2 by #1 at 21.2 s; opponent #3 (thrower gone) at 40.5 s\n"
              "  money      12 coins this match, 140 saved\n"
              "  end        not reached\n"
              "  autopilot  1 start taps, 14 waypoints reached, 3 turns away when stuck\n"
              "  script     4 of 4 lines fired, 1 failed\n");
}

TEST(ReportSummary, AnEndedMatchSaysWonOrLostTheHeaderAndTheMoneyWon) {
    const struct {
        const char* screen;
        const char* line;
    } cases[] = {
        {R"({"shown": true, "header": "LEVEL 3\nCOMPLETED", "description": " 7", "victory": true})",
         "  end        won: \"LEVEL 3 COMPLETED\", 7 coins won\n"},
        {R"({"shown": true, "header": "You Lose", "description": " 7", "victory": false})",
         "  end        lost: \"You Lose\", 7 coins won\n"},
        {R"({"shown": false})", "  end        not reached\n"},
    };
    for (const auto& c : cases) {
        Json r = Basics();
        r["match"] = Json::parse(std::string(R"({"coins": 9, "moneyWon": 7, "analytics": [{}, {}],
            "endScreen": )") + c.screen + "}");
        const std::string text = SummarizeReport(r);
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        EXPECT_NE(text.find("  analytics  2 calls recorded\n"), std::string::npos) << text;
    }
}

TEST(ReportSummary, WhatIsMissingPrintsAsADash) {
    struct Case {
        const char* what;
        const char* match;  // null: no match section
        const char* lines;  // the lines after "played"
    };
    const Case cases[] = {
        {"no match section", nullptr, "  match      - (no match in this scene's report)\n"},
        {"empty match", "{}",
         "  match      -\n  fighters   -\n  player     not in the roster (not spawned, or out)\n"
         "  money      - coins this match, - saved\n  end        not reached\n"},
        {"not started, no player",
         R"({"isStart": false, "roster": [{"nickname": "A", "player": false}], "coins": 0})",
         "  match      not started (isStart false)\n  fighters   1 alive of 1 in the roster\n"
         "  player     not in the roster (not spawned, or out)\n  money      0 coins this match, - "
         "saved\n  end        not reached\n"},
        {"wrong types", R"({"isStart": 1, "roster": {}, "coins": "many", "Base": [],
                            "clock": "x", "endScreen": {"shown": "yes", "victory": 1},
                            "analytics": {}})",
         "  match      -, clock - s\n  fighters   -\n  player     not in the roster (not spawned, "
         "or out)\n"
         "  money      - coins this match, - saved\n  end        not reached\n"},
        {"a match still running", R"({"end": {"reached": false, "how": "running"}})",
         "  match      -\n  fighters   -\n  ending     not reached: running\n"
         "  player     not in the roster (not spawned, or out)\n"
         "  money      - coins this match, - saved\n  end        not reached\n"},
        {"an end of the wrong type", R"({"end": {"reached": "yes"}})",
         "  match      -\n  fighters   -\n  ending     -\n"
         "  player     not in the roster (not spawned, or out)\n"
         "  money      - coins this match, - saved\n  end        not reached\n"},
        {"a player without position", R"({"roster": [{"nickname": "P", "player": true, "hp": 1,
                                           "position": [1, 2]}]})",
         "  match      -\n  fighters   1 alive of 1 in the roster\n  player     \"P\", 1 hp at -\n"
         "  money      - coins this match, - saved\n  end        not reached\n"},
        {"a fight without numbers", R"({"combat": {"thrownStraight": "x", "deaths": {}}})",
         "  match      -\n  fighters   -\n  player     not in the roster (not spawned, or out)\n"
         "  balls      - flew (- straight, - aimed), - hit, - blocked\n  died       nobody\n"
         "  money      - coins this match, - saved\n  end        not reached\n"},
    };
    for (const Case& c : cases) {
        Json r = Basics();
        if (c.match) r["match"] = Json::parse(c.match);
        const std::string text = SummarizeReport(r);
        const std::string head =
            "Ball Arena: headless run of Level, seed 18446744073709551615\n"
            "  played     60.0 game seconds in 3600 frames (1.23 s on the clock)\n";
        EXPECT_EQ(text, head + c.lines) << c.what;
    }
    EXPECT_EQ(SummarizeReport(Json::object()),
              "Ball Arena: - run of -, seed -\n  played     - game seconds in - frames (- s on the "
              "clock)\n"
              "  match      - (no match in this scene's report)\n");
}

TEST(ReportSummary, AFileThatIsNotAReportIsRefused) {
    const auto dir = std::filesystem::temp_directory_path() / "ballarena-summary-test";
    std::filesystem::create_directories(dir);
    const std::string good = (dir / "good.json").string(), bad = (dir / "bad.json").string(),
                      list = (dir / "list.json").string(),
                      missing = (dir / "missing.json").string();
    std::ofstream(good) << Basics().dump();
    std::ofstream(bad) << "{\"scene\": ";
    std::ofstream(list) << "[1, 2]";
    std::string summary, error;
    EXPECT_TRUE(SummarizeReportFile(good, summary, &error)) << error;
    EXPECT_EQ(summary.rfind("Ball Arena: headless run of Level", 0), 0u);
    EXPECT_FALSE(SummarizeReportFile(bad, summary, &error));
    EXPECT_EQ(error, bad + " is not a JSON report (an object)");
    EXPECT_FALSE(SummarizeReportFile(list, summary, &error));
    EXPECT_EQ(error, list + " is not a JSON report (an object)");
    EXPECT_FALSE(SummarizeReportFile(missing, summary, &error));
    EXPECT_EQ(error, "cannot read the report " + missing + ": No such file or directory");
    std::filesystem::remove_all(dir);
}
