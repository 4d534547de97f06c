/*
 * Checks the plain-text summary made from a run's JSON report, both from a parsed document and
 * from a file on disk. Most tests start from a small base report, add the section under test, and
 * pass it through Summarize, which turns it into text and reads it again with the engine's own
 * parser. Expected lines are compared word for word, so spacing, rounding and line order are part
 * of what is tested. Missing or mistyped values must degrade to a dash or a fixed phrase, while a
 * file that is no report must be refused with a short message.
 */
#include "engine/app/ReportSummary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

using namespace engine;
using Json = nlohmann::ordered_json;

namespace {

// The report is built with one JSON library and read by the engine's parser, so the summary works
// on what it would get from a real file. The check is an EXPECT because ASSERT cannot be used in a
// function that returns a value.
std::string Summarize(const Json& report) {
    JsonDocument doc;
    std::string error;
    EXPECT_TRUE(JsonDocument::Parse(report.dump(), doc, &error)) << error;
    return SummarizeReport(doc.Root());
}

// Enough for the two lines at the top of a summary. The seed is the largest 64-bit value and must
// be printed digit for digit; a double would turn its last digits 615 into 616. Of the two
// real-time figures, the summary shows wallSeconds, as 1.23.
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
    // "ending" and "end" are two different lines: the first comes from the match's end section,
    // the second from endScreen, which this report lacks, hence "not reached".
    EXPECT_EQ(Summarize(r),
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

TEST(ReportSummary, PropsSayHowManyStandAndBrokeAndWhatThePlayersBreaksGave) {
    // The totals are the report's own counters: it says 4 intact although the list holds a single
    // intact crate. The part in brackets does come from the list, where the player broke one prop
    // for 7 coins and the opponent's crate is left out.
    Json r = Basics();
    r["match"] = Json::parse(R"({"props": {"intact": 4, "broken": 2, "list": [
        {"name": "CrateA", "state": "intact"},
        {"name": "BarrelB", "state": "broken", "breaker": 0, "role": "player", "coins": 7},
        {"name": "CrateC", "state": "broken", "breaker": 3, "role": "opponent", "coins": 0}]}})");
    const std::string s = Summarize(r);
    EXPECT_NE(s.find("  props      4 intact, 2 broken (1 by the player, 7 coins)\n"), std::string::npos)
        << s;
}

// The coins collected (9) and the money won (7) differ on purpose, so a line that took the wrong
// one would fail. The line break in the header has to become a space, or the summary's line would
// split in two.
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
        // The match is put together as text: the literal stops right after the endScreen key, the
        // case supplies the value, and the last brace closes the object.
        r["match"] = Json::parse(std::string(R"({"coins": 9, "moneyWon": 7, "analytics": [{}, {}],
            "endScreen": )") + c.screen + "}");
        const std::string text = Summarize(r);
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        // The count is the number of entries in the list; what is in them does not matter, so two
        // empty objects are enough.
        EXPECT_NE(text.find("  analytics  2 calls recorded\n"), std::string::npos) << text;
    }
}

TEST(ReportSummary, WhatIsMissingPrintsAsADash) {
    struct Case {
        const char* what;
        // Null and "{}" are different cases: with no match section one line stands for the whole
        // match, with an empty one each standing line is printed with its dashes.
        const char* match;  // null: no match section
        const char* lines;  // the lines after "played"
    };
    // The rules the cases pin down: a value of the wrong type counts as missing, so isStart 1 is
    // not true. A clock that is absent is left out, but a mistyped one prints as a dash. A fighter
    // without hp counts as alive. A position needs three numbers. Deaths that are not a list read
    // as "nobody", and analytics that are not a list give no line.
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
        {"props of the wrong type", R"({"props": {"intact": "x", "list": {}}})",
         "  match      -\n  fighters   -\n"
         "  player     not in the roster (not spawned, or out)\n  props      - intact, - broken\n"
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
        const std::string text = Summarize(r);
        const std::string head =
            "Ball Arena: headless run of Level, seed 18446744073709551615\n"
            "  played     60.0 game seconds in 3600 frames (1.23 s on the clock)\n";
        // The whole text is compared, so a line too many fails just as a missing one does.
        EXPECT_EQ(text, head + c.lines) << c.what;
    }
    // Even an empty object gives a summary, since SummarizeReport does not judge whether it was
    // handed a report; that check belongs to SummarizeReportFile.
    EXPECT_EQ(Summarize(Json::object()),
              "Ball Arena: - run of -, seed -\n  played     - game seconds in - frames (- s on the "
              "clock)\n"
              "  match      - (no match in this scene's report)\n");
}

TEST(ReportSummary, AFileThatIsNotAReportIsRefusedAndAPathThatIsNotAFileCannotBeRead) {
    const auto dir = std::filesystem::temp_directory_path() / "ballarena-summary-test";
    // The directory's name is fixed, so files left by a run that was cut short are cleared first;
    // otherwise missing.json might not be missing.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "adir");
    auto write = [&](const char* name, const std::string& text) {
        const std::string path = (dir / name).string();
        // The stream is a temporary that ends with this statement, so the text is flushed and the
        // file closed before the path is handed out.
        std::ofstream(path) << text;
        return path;
    };
    const std::string good = write("good.json", Basics().dump());
    struct Case {
        std::string path;
        SummaryResult result;
        std::string error;  // the start of the message
    };
    // Each refusal has its own reason. 100000 open brackets must hit the depth limit and not
    // exhaust the stack; 1e400 is valid JSON but beyond the largest double, about 1.8e308;
    // other.json has all three required keys, yet its frame count is negative. An unreadable path
    // is a different result from a file with the wrong content.
    const Case cases[] = {
        {write("bad.json", "{\"scene\": "), SummaryResult::NotAReport,
         (dir / "bad.json").string() + " is not a JSON report (syntax error at line 1"},
        {write("list.json", "[1, 2]"), SummaryResult::NotAReport,
         (dir / "list.json").string() + " is not a JSON report (an object)"},
        {write("deep.json", std::string(100000, '[') + std::string(100000, ']')),
         SummaryResult::NotAReport,
         (dir / "deep.json").string() + " is not a JSON report (nested deeper than"},
        {write("huge.json", "{\"seed\": 1e400}"), SummaryResult::NotAReport,
         (dir / "huge.json").string() + " is not a JSON report (a number too large"},
        {write("empty.json", "{}"), SummaryResult::NotAReport,
         (dir / "empty.json").string() +
             " is not a ballarena report (it has no scene, frames and runner)"},
        {write("other.json", R"({"scene": "Level", "frames": -3, "runner": "headless"})"),
         SummaryResult::NotAReport,
         (dir / "other.json").string() +
             " is not a ballarena report (it has no scene, frames and runner)"},
        {(dir / "missing.json").string(), SummaryResult::Unreadable,
         "cannot read the report " + (dir / "missing.json").string() +
             ": No such file or directory"},
        {(dir / "adir").string(), SummaryResult::Unreadable,
         "cannot read the report " + (dir / "adir").string() + ": it is a directory"},
    };
    std::string summary, error;
    EXPECT_EQ(SummarizeReportFile(good, summary, &error), SummaryResult::Ok) << error;
    EXPECT_EQ(summary.rfind("Ball Arena: headless run of Level", 0), 0u);
    for (const Case& c : cases) {
        // Cleared so that a message left by the case before cannot pass for this one.
        error.clear();
        EXPECT_EQ(SummarizeReportFile(c.path, summary, &error), c.result) << c.path;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        // The message must not carry the file's content along: deep.json alone is 200000
        // characters long.
        EXPECT_LT(error.size(), 400u) << error;
    }
    std::filesystem::remove_all(dir);
}

// Unlike the summary's other fields of a wrong type, a scene that is an array is shown as the
// start of its JSON text, and the cut is marked with three dots.
TEST(ReportSummary, AValueNestedDeepOrLongIsShownCut) {
    // Deep, but within the parser's limit: the line shows the start of the value, not all of it.
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    const std::string text = "{\"scene\": " + deep + ", \"runner\": \"" +
                             std::string(100000, 'x') + "\"}";
    JsonDocument doc;
    std::string error;
    ASSERT_TRUE(JsonDocument::Parse(text, doc, &error)) << error;
    const std::string summary = SummarizeReport(doc.Root());
    EXPECT_NE(summary.find("run of [[[[[["), std::string::npos) << summary;
    // The comma is the one that separates the scene from the seed in the first line, so the dots
    // must stand right at the end of the scene.
    EXPECT_NE(summary.find("...,"), std::string::npos) << summary;
    // Leaves room for the 100000 characters of the runner once, and for fewer than 1000 more in
    // everything else.
    EXPECT_LT(summary.size(), 101000u);
}

// The start's line names every phase in the order the start goes through them, marks what ran
// alongside on another thread, and says the memory at the first frame; a report without the
// section has no such line.
TEST(ReportSummary, TheStartSaysWhereItsTimeWentAndWhatRanAlongside) {
    Json r = Basics();
    // The base report has no startup section, so this is the case where the line must be absent.
    EXPECT_EQ(Summarize(r).find("  start"), std::string::npos);
    r["startup"] = Json::parse(R"({"toFirstFrameSeconds": 0.1834, "storeSeconds": 0.0011,
        "sceneSeconds": 0.0162, "videoSeconds": 0.0953, "windowSeconds": 0.0081,
        "shadersSeconds": 0.0092, "uploadsSeconds": 0.0041, "uiSeconds": 0.0023,
        "firstFrameSeconds": 0.0412, "ahead": {"uiSeconds": 0.0398},
        "residentMBAtFirstFrame": 104.5, "peakMBAtFirstFrame": 109.25})");
    const std::string s = Summarize(r);
    // Seconds are rounded to three decimals and megabytes to one. The ui phase alone has an entry
    // under "ahead", so it alone gets a bracket: 0.0398 becomes "0.040 alongside", next to its own
    // 0.002.
    EXPECT_NE(s.find("  start      0.183 s to the first frame: store 0.001, scene 0.016, video "
                     "0.095, window 0.008, shaders 0.009, uploads 0.004, ui 0.002 (0.040 "
                     "alongside), first frame 0.041; 104.5 MB resident (peak 109.2)\n"),
              std::string::npos)
        << s;
    // Before a frame was shown (a run cut short) the figures are still the report's.
    r["startup"] = Json::parse(R"({"toFirstFrameSeconds": 0.0, "ahead": {}})");
    // A zero that was reported prints as 0.000, while phases the report does not have print as
    // dashes; the two must stay distinguishable.
    EXPECT_NE(Summarize(r).find("  start      0.000 s to the first frame: store -, scene -,"),
              std::string::npos)
        << Summarize(r);
}

// The memory's line puts the phases that grew it most first, a shrinking one last, and leaves
// out what the report does not have.
TEST(ReportSummary, TheStartsMemoryIsListedByPhaseLargestFirst) {
    Json r = Basics();
    r["startup"] = Json::parse(R"({"toFirstFrameSeconds": 0.15})");
    // A startup section alone is not enough for this line; it needs the growth figures.
    EXPECT_EQ(Summarize(r).find("  memory"), std::string::npos);
    r["startup"]["residentGrowthMB"] = Json::parse(R"({"beforeStart": 9.5, "store": 0.0,
        "scene": 0.04, "video": 71.6, "window": 4.1, "shaders": 9.7, "uploads": 2.6,
        "firstFrame": -0.25, "ui": "?"})");
    const std::string s = Summarize(r);
    // Sorting uses the full values, not the rounded ones: scene (0.04) and store (0.0) both print
    // as 0.0, but scene comes first. The negative first frame falls to the end, and ui, whose
    // value is a string, is dropped instead of shown as a dash.
    EXPECT_NE(s.find("  memory     at the first frame, by phase: video 71.6, shaders 9.7, before "
                     "the start 9.5, window 4.1, uploads 2.6, scene 0.0, store 0.0, first frame "
                     "-0.2 MB\n"),
              std::string::npos)
        << s;
}
