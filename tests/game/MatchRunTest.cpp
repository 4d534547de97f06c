// The real binary on the default level, headless, driven by an input script as automation
// drives it: the match fills, starts, the player runs, and a replay gives the same report.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Json = nlohmann::ordered_json;

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class MatchRun : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ballarena-match-XXXXXX").string();
        dir_ = mkdtemp(pattern.data());
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path Write(const std::string& name, const std::string& text) const {
        std::ofstream(dir_ / name) << text;
        return dir_ / name;
    }
    // Exit status; stderr kept in err_.
    int Exec(std::vector<std::string> args) {
        const fs::path out = dir_ / "stdout", err = dir_ / "stderr";
        args.insert(args.begin(), BALLARENA_BINARY);
        pid_t pid = fork();
        if (pid == 0) {
            int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(o, 1);
            dup2(e, 2);
            unsetenv("BALLARENA_ASSETS");
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int ws = 0;
        waitpid(pid, &ws, 0);
        err_ = Slurp(err);
        return WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    }
    // A headless run of the level with the script; the report, parsed.
    Json Run(const fs::path& script, const std::string& tag, const std::string& seconds = "7") {
        const fs::path report = dir_ / ("report-" + tag + ".json");
        const fs::path data = dir_ / ("data-" + tag);
        const int status = Exec({"--headless", "--scene", "Level", "--seed", "42", "--seconds",
                                 seconds, "--data-dir", data.string(), "--input-script",
                                 script.string(), "--report", report.string()});
        EXPECT_EQ(status, 0) << err_;
        Json j = Json::parse(Slurp(report), nullptr, false);
        EXPECT_FALSE(j.is_discarded());
        return j;
    }

    fs::path dir_;
    std::string err_;
};

const char* kScript =
    "# tap start, then run right, then up and left\n"
    "0.5  tap StartButton\n"
    "3.2  stick 1 0\n"
    "4.5  stick -0.6 0.8\n"
    "6.0  stick release\n";

TEST_F(MatchRun, ATappedMatchFillsStartsAndThePlayerRuns) {
    const Json j = Run(Write("steer.txt", kScript), "a");
    ASSERT_TRUE(j.contains("match")) << j.dump();
    const Json& m = j["match"];
    EXPECT_EQ(m["isStart"], true);
    ASSERT_EQ(m["roster"].size(), 8u);
    EXPECT_EQ(m["roster"][0]["player"], true);
    EXPECT_EQ(m["roster"][0]["nickname"], "Player");
    for (std::size_t i = 1; i < 8; ++i) EXPECT_EQ(m["roster"][i]["role"], "opponent");
    EXPECT_EQ(m["hud"]["enemys"], "8");
    // Started at 0.5 + 2.5 s; the clock counts from there.
    EXPECT_NEAR(m["clock"].get<double>(), 4.0, 0.05);
    const Json& p = m["roster"][0]["position"];
    const double dx = p[0].get<double>() - 0.0, dz = p[2].get<double>() - (-4.0);
    EXPECT_GT(std::sqrt(dx * dx + dz * dz), 5.0) << p.dump();
    EXPECT_EQ(m["Base"]["name"], "Player");
    int starts = 0;
    for (const Json& c : m["analytics"]) starts += c.value("event", "") == "Level_start";
    EXPECT_EQ(starts, 2) << m["analytics"].dump();
}

TEST_F(MatchRun, AScriptRenamesThePlayerThroughTheNicknameEditor) {
    const Json j = Run(Write("nick.txt",
                             "0.2  tap NickButton\n"
                             "0.3  type \"  Ann  \"\n"
                             "0.4  tap AcceptButton     # the exit animation ends in Close\n"
                             "1.0  tap NickButton\n"
                             "1.1  type Жёлтый😀Ёжик-Длинный\n"  // typing stops at 15 characters
                             "1.2  tap AcceptButton\n"),
                       "nick", "3");
    const Json& m = j["match"];
    EXPECT_EQ(j["inputScript"]["failed"], 0) << err_;
    // The field kept "Ann" and the typing added to it up to the limit.
    const std::string want = "AnnЖёлтый😀Ёжик-";
    EXPECT_EQ(m["Base"]["name"], want);
    EXPECT_EQ(m["roster"][0]["nickname"], want);
    EXPECT_EQ(m["isStart"], false) << "the start screen is still there to tap";
    // Saved: the next run on the same data reads the name back.
    const fs::path report = dir_ / "report-again.json";
    ASSERT_EQ(Exec({"--headless", "--scene", "Level", "--frames", "2", "--data-dir",
                    (dir_ / "data-nick").string(), "--report", report.string()}),
              0)
        << err_;
    const Json again = Json::parse(Slurp(report), nullptr, false);
    ASSERT_FALSE(again.is_discarded());
    EXPECT_EQ(again["match"]["Base"]["name"], want);
}

// The editor from the keyboard, step by step on one data directory: Return accepts and saves,
// Escape walks away storing nothing (the field shows the stored name again), and Return on an
// empty field keeps the editor open and the keyboard in the field. What is stored is what a
// fresh run reads back.
TEST_F(MatchRun, ReturnAndEscapeInTheNicknameEditor) {
    const struct {
        const char* what;
        const char* script;
        bool shown;
        const char* field;
        const char* name;  // in memory at the end, and as a fresh run reads it back
    } steps[] = {
        {"type, Return: saved", "0.2 tap NickButton\n0.3 type Ann\n0.4 key Return\n", false,
         "Ann", "Ann"},
        {"type, Escape: nothing stored", "0.2 tap NickButton\n0.3 type Bob\n0.4 key Escape\n",
         false, "Ann", "Ann"},
        {"Escape on an empty field", "0.2 tap NickButton\n0.3 key Escape\n", false, "Ann", "Ann"},
        {"Return on an empty field", "0.2 tap NickButton\n0.3 key Return\n", true, "", "Ann"},
        {"Return on an empty field, then typing",
         "0.2 tap NickButton\n0.3 key Return\n0.5 type Zed\n0.6 key Return\n", false, "Zed",
         "Zed"},
    };
    const fs::path data = dir_ / "data-keys";
    int n = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const std::string tag = std::to_string(++n);
        const fs::path report = dir_ / ("keys-" + tag + ".json");
        ASSERT_EQ(Exec({"--headless", "--scene", "Level", "--seconds", "1.5", "--data-dir",
                        data.string(), "--input-script",
                        Write("keys-" + tag + ".txt", step.script).string(), "--report",
                        report.string()}),
                  0)
            << err_;
        const Json j = Json::parse(Slurp(report), nullptr, false);
        ASSERT_FALSE(j.is_discarded());
        EXPECT_EQ(j["inputScript"]["failed"], 0) << err_;
        const Json& editor = j["match"]["nickEditor"];
        EXPECT_EQ(editor["shown"], step.shown) << editor.dump();
        EXPECT_EQ(editor["field"], step.field) << editor.dump();
        EXPECT_EQ(editor["focused"], step.shown) << "an open editor keeps the keyboard";
        EXPECT_EQ(j["match"]["Base"]["name"], step.name);
        EXPECT_EQ(j["match"]["roster"][0]["nickname"], step.name);
        EXPECT_EQ(j["match"]["isStart"], false) << "the keys started nothing";

        const fs::path again = dir_ / ("keys-" + tag + "-again.json");
        ASSERT_EQ(Exec({"--headless", "--scene", "Level", "--frames", "2", "--data-dir",
                        data.string(), "--report", again.string()}),
                  0)
            << err_;
        const Json stored = Json::parse(Slurp(again), nullptr, false);
        ASSERT_FALSE(stored.is_discarded());
        EXPECT_EQ(stored["match"]["Base"]["name"], step.name);
    }
}

TEST_F(MatchRun, EffectsDoNotOutliveTheirParticles) {
    const Json j = Run(Write("start.txt", "0.5 tap StartButton\n"), "fx", "6");
    const Json& fx = j["match"]["effects"];
    EXPECT_EQ(fx["spent"], 0) << fx.dump();
    // The seven spawn effects played out long before; their scheduled removals (4 s after each
    // spawn) then find them gone.
    EXPECT_EQ(fx["alive"], 0) << fx.dump();
}

TEST_F(MatchRun, OnceStartedTheOpponentsHuntAndTheReportSaysHow) {
    const Json j = Run(Write("steer.txt", kScript), "a");
    const Json& roster = j["match"]["roster"];
    ASSERT_EQ(roster.size(), 8u);
    EXPECT_FALSE(roster[0].contains("ai"));
    // The level's tuning list, one record per opponent in the order they appeared.
    const double dists[] = {20, 18, 22, 16, 20, 24, 19};
    const double minDists[] = {10, 9, 11, 8, 12, 10, 9};
    int moving = 0;
    for (std::size_t i = 1; i < roster.size(); ++i) {
        SCOPED_TRACE(i);
        const Json& ai = roster[i]["ai"];
        ASSERT_TRUE(ai.is_object()) << roster[i].dump();
        EXPECT_EQ(ai["dist"], dists[i - 1]);
        EXPECT_EQ(ai["minDist"], minDists[i - 1]);
        const std::string state = ai["state"];
        EXPECT_TRUE(state == "search" || state == "moving") << state;
        if (state == "moving") ++moving;
        EXPECT_TRUE(ai["cornersLeft"].is_number_unsigned());
        EXPECT_GE(ai["heldUp"].get<int>(), 0);
        const Json& chasing = ai["chasing"];
        if (!chasing.is_null()) {
            EXPECT_LT(chasing.get<std::size_t>(), roster.size());
            EXPECT_NE(chasing.get<std::size_t>(), i);
        }
    }
    EXPECT_GT(moving, 0);
    // Four seconds into the match nobody has fallen yet, and the match goes on.
    EXPECT_EQ(j["match"]["end"]["reached"], false);
    EXPECT_EQ(j["match"]["end"]["how"], "running");
    EXPECT_TRUE(j["match"]["end"]["atClock"].is_null());
}

TEST_F(MatchRun, TheSameSeedAndScriptReplayTheSameReport) {
    const fs::path script = Write("steer.txt", kScript);
    Json a = Run(script, "a"), b = Run(script, "b");
    for (Json* r : {&a, &b}) {
        r->erase("wallSeconds");
        r->erase("frameTimes");  // measured, like the wall clock
        r->erase("startup");
    }
    EXPECT_EQ(a.dump(), b.dump());
}

// The bot knows the level only from its data: the hints on the arena name the start control and
// the rectangle it keeps to; once the match runs it fights.
TEST_F(MatchRun, TheAutopilotStartsTheLevelAndRoamsTheArenaItsDataNames) {
    const fs::path report = dir_ / "report-bot.json";
    const int status = Exec({"--headless", "--scene", "Level", "--seed", "3", "--seconds", "15", "--autopilot",
                             "--data-dir", (dir_ / "data-bot").string(), "--report", report.string()});
    ASSERT_EQ(status, 0) << err_;
    const Json j = Json::parse(Slurp(report), nullptr, false);
    ASSERT_TRUE(j.contains("autopilot") && j.contains("match")) << j.dump();
    EXPECT_EQ(j["autopilot"]["startTaps"], 1);
    EXPECT_GE(j["autopilot"]["approaches"].get<int>(), 1);
    EXPECT_EQ(j["match"]["isStart"], true);
}

TEST_F(MatchRun, TheReportSaysWhenTheMatchEnded) {
    // The level for one: the player alone is the one fighter left as soon as the match starts.
    const fs::path assets = dir_ / "assets";
    fs::copy(fs::path(BALLARENA_SOURCE_DIR) / "assets", assets, fs::copy_options::recursive);
    Json level = Json::parse(Slurp(assets / "scenes" / "Level.json"));
    bool set = false;
    for (Json& o : level["objects"]) {
        if (!o.contains("components")) continue;
        for (Json& c : o["components"])
            if (c["type"] == "GameController") {
                c["mods"]["maxPlayers"] = 1;
                set = true;
            }
    }
    ASSERT_TRUE(set);
    std::ofstream(assets / "scenes" / "Level.json") << level.dump(1);
    const fs::path report = dir_ / "alone.json";
    ASSERT_EQ(Exec({"--headless", "--scene", "Level", "--assets", assets.string(), "--seconds", "4",
                    "--data-dir", (dir_ / "d").string(), "--input-script",
                    Write("tap.txt", "0.5 tap StartButton\n").string(), "--report", report.string()}),
              0)
        << err_;
    const Json j = Json::parse(Slurp(report), nullptr, false);
    ASSERT_FALSE(j.is_discarded());
    const Json& end = j["match"]["end"];
    EXPECT_EQ(end["reached"], true);
    EXPECT_EQ(end["how"], "one fighter left");
    // Tapped at 0.5 s, started 1.1 s later; seen in the frame after.
    EXPECT_NEAR(end["atGameSeconds"].get<double>(), 1.6, 0.05);
    EXPECT_NEAR(end["atClock"].get<double>(), 0.0, 0.02);
}

TEST_F(MatchRun, TheCrowdArenaStartsByItselfWithEveryOpponentHunting) {
    const fs::path report = dir_ / "crowd.json";
    ASSERT_EQ(Exec({"--headless", "--scene", "Crowd", "--seed", "5", "--seconds", "2", "--data-dir",
                    (dir_ / "d").string(), "--report", report.string()}),
              0)
        << err_;
    const Json j = Json::parse(Slurp(report), nullptr, false);
    ASSERT_FALSE(j.is_discarded());
    const Json& m = j["match"];
    EXPECT_EQ(m["isStart"], true);
    ASSERT_EQ(m["roster"].size(), 256u);
    int moving = 0;
    for (const Json& f : m["roster"]) {
        EXPECT_EQ(f["role"], "opponent");
        if (f["ai"]["state"] == "moving") ++moving;
    }
    EXPECT_GT(moving, 200);
    EXPECT_EQ(m["end"]["how"], "running");
}

// A minute of the default level with the bot: balls fly, hit, and somebody dies; the same seed
// plays the same fight again. The seed is one whose first death is an opponent's; if the game
// changes so that it no longer is, pick another.
TEST_F(MatchRun, TheAutopilotFightsAndTheSameSeedReplaysTheFight) {
    Json runs[2];
    for (int i = 0; i < 2; ++i) {
        const fs::path report = dir_ / ("report-fight-" + std::to_string(i) + ".json");
        const int status = Exec({"--headless", "--scene", "Level", "--seed", "2", "--seconds", "60", "--autopilot",
                                 "--data-dir", (dir_ / ("data-fight-" + std::to_string(i))).string(), "--report",
                                 report.string()});
        ASSERT_EQ(status, 0) << err_;
        runs[i] = Json::parse(Slurp(report), nullptr, false);
        ASSERT_TRUE(runs[i].contains("match")) << runs[i].dump();
        // Measured, not simulated: the clock and the frame and start-up timings.
        for (const char* measured : {"wallSeconds", "frameTimes", "startup"}) runs[i].erase(measured);
    }
    const Json& fight = runs[0]["match"]["combat"];
    EXPECT_GT(fight["thrownStraight"].get<int>() + fight["thrownAimed"].get<int>(), 10);
    EXPECT_GE(fight["hits"].get<int>(), 1);
    ASSERT_GE(fight["deaths"].size(), 1u) << fight.dump();
    const Json& first = fight["deaths"][0];
    EXPECT_EQ(first["role"], "opponent");
    EXPECT_LE(first["time"].get<double>(), 60.0);
    // The bots hunt each other too: the player's kills are the deaths it caused (it joined first).
    int byPlayer = 0;
    for (const Json& d : fight["deaths"])
        if (d["killer"] == 0) ++byPlayer;
    for (const Json& f : runs[0]["match"]["roster"])
        if (f["player"] == true) { EXPECT_EQ(f["kills"].get<int>(), byPlayer); }
    // The same fight; only the measured frame and start-up times differ between two processes.
    for (Json& run : runs) {
        run.erase("frameTimes");
        run.erase("startup");
    }
    EXPECT_EQ(runs[0].dump(), runs[1].dump());
}

// The built-in benchmark compares frames of a fight: its whole stretch must stay one (the player's
// fighter up, most of the field still in, balls in the air all along), not the end screen over
// an empty arena. Headless plays the very frames a window plays (the step is fixed), so a change
// to the match that breaks this shows here, and the benchmark's seed wants choosing again.
TEST_F(MatchRun, TheBenchmarkPlaysAFightForItsWholeStretch) {
    const fs::path report = dir_ / "report-benchmark.json";
    const int status = Exec({"--benchmark", "--headless", "--data-dir", (dir_ / "data-bench").string(),
                             "--report", report.string()});
    ASSERT_EQ(status, 0) << err_;
    const Json j = Json::parse(Slurp(report), nullptr, false);
    ASSERT_TRUE(j.contains("match")) << j.dump();
    EXPECT_NEAR(j["gameSeconds"].get<double>(), 30.0, 0.02);
    const Json& m = j["match"];
    EXPECT_EQ(m["end"]["reached"], false) << m["end"].dump();
    const Json& fight = m["fight"];
    ASSERT_EQ(fight["started"], true) << fight.dump();
    // The spawns and the countdown are a small part of it.
    EXPECT_LE(fight["startedAt"].get<double>(), 4.0);
    EXPECT_EQ(fight["fightersAtStart"], 8);
    EXPECT_GE(fight["fewestFighters"].get<int>(), 5) << "several fighters all along";
    EXPECT_EQ(fight["playerUp"], true);
    EXPECT_GE(fight["ballsThrown"].get<int>(), 60);
    EXPECT_LE(fight["longestWithoutThrow"].get<double>(), 3.0) << "balls flying throughout";
    // The one-line result says what was played.
    const std::string printed = Slurp(dir_ / "stdout");
    EXPECT_NE(printed.find("; played a fight from "), std::string::npos) << printed;
    EXPECT_NE(printed.find("the player up"), std::string::npos) << printed;
}

// A seeded autopilot fight in which the player's fighter hits: the report lists the level's six
// props, standing or broken, and the floating messages the hits raised; --summary prints the props.
TEST_F(MatchRun, TheReportListsThePropsAndTheMessagesOfThePlayersHits) {
    const fs::path report = dir_ / "report-props.json";
    ASSERT_EQ(Exec({"--headless", "--scene", "Level", "--seed", "2", "--seconds", "60", "--autopilot",
                    "--data-dir", (dir_ / "data-props").string(), "--report", report.string()}),
              0)
        << err_;
    const Json j = Json::parse(Slurp(report), nullptr, false);
    ASSERT_FALSE(j.is_discarded());
    const Json& props = j["match"]["props"];
    ASSERT_EQ(props["list"].size(), 6u) << props.dump();
    EXPECT_EQ(props["intact"].get<int>() + props["broken"].get<int>(), 6) << props.dump();
    std::set<std::string> names;
    for (const Json& p : props["list"]) {
        names.insert(p["name"].get<std::string>());
        if (p["state"] == "broken") {
            EXPECT_TRUE(p.contains("breaker") && p.contains("coins")) << p.dump();
            if (p["role"] != "player") { EXPECT_EQ(p["coins"], 0) << p.dump(); }
        } else {
            EXPECT_EQ(p["state"], "intact") << p.dump();
        }
    }
    EXPECT_EQ(names, (std::set<std::string>{"CrateA", "CrateB", "CrateC", "BarrelA", "BarrelB",
                                            "BarrelC"}));
    const Json& shown = j["match"]["messages"];
    EXPECT_EQ(shown["started"], 1) << shown.dump();
    // The player's first counted hit enters aimed mode and says so; the later ones say "hit".
    EXPECT_EQ(shown["aimed"], 1) << shown.dump();
    EXPECT_GE(shown["countedHit"].get<int>(), 1) << shown.dump();
    EXPECT_LE(shown["aimed"].get<int>() + shown["countedHit"].get<int>(),
              j["match"]["combat"]["hits"].get<int>());
    ASSERT_EQ(Exec({"--summary", report.string()}), 0) << err_;
    const fs::path summary = dir_ / "stdout";
    EXPECT_NE(Slurp(summary).find("  props      " + std::to_string(props["intact"].get<int>()) +
                                  " intact, " + std::to_string(props["broken"].get<int>()) +
                                  " broken"),
              std::string::npos)
        << Slurp(summary);
}

TEST_F(MatchRun, AMalformedScriptLineIsRefusedBeforeTheRun) {
    const fs::path script = Write("bad.txt", "0.5 tap StartButton\n1.0 stick one 0\n");
    const int status = Exec({"--headless", "--scene", "Level", "--frames", "5", "--data-dir", (dir_ / "d").string(),
                             "--input-script", script.string()});
    EXPECT_EQ(status, 2);
    EXPECT_NE(err_.find("2"), std::string::npos) << err_;
}

}  // namespace

namespace {

using Strings = std::vector<std::string>;

TEST_F(MatchRun, HiddenTheGameStandsStillWhileTheMatchClockGoesOnAndEveryCallIsRecorded) {
    const fs::path script = Write("hide.txt",
                                  "0.5 tap StartButton\n"
                                  "4 hide\n"
                                  "6 show\n");
    const Json j = Run(script, "hide");
    ASSERT_TRUE(j.contains("match")) << j.dump();
    // 7 s on the run's clock, of which 2 hidden: 5 s of game time; the match started at 3 s and
    // its clock counts the hidden seconds too.
    EXPECT_NEAR(j["gameSeconds"].get<double>(), 5.0, 0.05);
    EXPECT_NEAR(j["realSeconds"].get<double>(), 7.0, 0.05);
    const Json& m = j["match"];
    EXPECT_NEAR(m["clock"].get<double>(), 4.0, 0.05);
    Strings visibility;
    for (const Json& c : m["analytics"])
        if (c["call"] == "visibility") visibility.push_back(c["params"].dump());
    EXPECT_EQ(visibility, (Strings{R"({"shown":0})", R"({"shown":1})"}));
    EXPECT_EQ(m["endScreen"]["shown"], false);
    // The records file holds the same calls, line by line.
    std::ifstream in(dir_ / "data-hide" / "analytics.jsonl");
    std::size_t lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        ASSERT_LT(lines, m["analytics"].size());
        EXPECT_EQ(Json::parse(line), m["analytics"][lines]);
    }
    EXPECT_EQ(lines, m["analytics"].size());
}

}  // namespace
