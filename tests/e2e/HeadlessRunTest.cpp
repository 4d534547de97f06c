// The real `ballarena` binary, run headless as automation runs it, on the engine's Demo scene
// (which needs no game code) unless a test brings its own assets.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What a finished child process left behind. A child killed by a signal keeps status -1, and one
// whose execv failed shows 127.
struct Outcome {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out, err;
};

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives each test its own temporary directory for the child's output, data, reports and assets.
// Exec is Spawn followed by Wait; a test that must act while the child runs calls the two itself.
// Spawn truncates the same two output files each time, so a child must be waited for before the
// next one starts.
class HeadlessRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ballarena-e2e-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable string rather than a literal.
        dir_ = mkdtemp(pattern.data());
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Starts the binary with `args` (and extra environment entries), stdout and stderr to files.
    pid_t Spawn(std::vector<std::string> args, std::vector<std::string> env = {}) const {
        // Files rather than pipes: a child that prints a lot never blocks on a full pipe while the
        // parent sits in waitpid.
        const fs::path out = dir_ / "stdout", err = dir_ / "stderr";
        args.insert(args.begin(), BALLARENA_BINARY);
        pid_t pid = fork();
        if (pid == 0) {
            int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(o, 1);
            dup2(e, 2);
            // A value inherited from the shell that runs the tests would change the asset root.
            // This comes before the loop below, so an entry given by the test itself survives.
            unsetenv("BALLARENA_ASSETS");
            // putenv keeps the pointer instead of copying the text. The strings in env live until
            // execv replaces the process, which is long enough.
            for (std::string& kv : env) putenv(kv.data());
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only when execv fails. _exit skips the exit handlers and stdio buffers
            // copied from the parent, so the test program's own cleanup and output do not happen
            // twice.
            _exit(127);
        }
        return pid;
    }
    Outcome Wait(pid_t pid) const {
        Outcome r;
        int ws = 0;
        // Blocks until the child ends; only after that are the two output files complete.
        waitpid(pid, &ws, 0);
        if (WIFEXITED(ws)) r.status = WEXITSTATUS(ws);
        r.out = Slurp(dir_ / "stdout");
        r.err = Slurp(dir_ / "stderr");
        return r;
    }
    Outcome Exec(std::vector<std::string> args, std::vector<std::string> env = {}) const {
        return Wait(Spawn(std::move(args), std::move(env)));
    }
    std::string Data() const { return (dir_ / "data").string(); }
    fs::path dir_;
};

TEST_F(HeadlessRun, FramesAndReport) {
    const std::string report = (dir_ / "report.json").string();
    Outcome r = Exec({"--headless", "--scene", "Demo", "--frames", "90", "--seed", "3",
                      "--data-dir", Data(), "--report", report});
    ASSERT_EQ(r.status, 0) << r.err;
    // The last argument turns exceptions off: broken JSON gives a discarded value, which the next
    // line reports together with the file's text.
    auto j = nlohmann::ordered_json::parse(Slurp(report), nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << Slurp(report);
    EXPECT_EQ(j["scene"], "Demo");
    EXPECT_EQ(j["frames"], 90);
    // 90 frames at the default step of 1/60 s make 1.5 s. The time is simulated, so it does not
    // depend on how fast the machine runs.
    EXPECT_NEAR(j["gameSeconds"].get<double>(), 1.5, 1e-5);
    EXPECT_NEAR(j["realSeconds"].get<double>(), 1.5, 1e-5);
    EXPECT_GT(j["objects"].get<int>(), 0);
    EXPECT_EQ(j["seed"], 3);
    EXPECT_EQ(j["runner"], "headless");
    EXPECT_TRUE(fs::exists(dir_ / "data" / "store.sqlite3"))
        << "the store is opened in the data directory";
}

TEST_F(HeadlessRun, TheReportHoldsTheFrameTimesAndTheSummaryPrintsThem) {
    const std::string report = (dir_ / "report.json").string();
    Outcome r = Exec({"--headless", "--scene", "Demo", "--frames", "100", "--data-dir", Data(),
                      "--report", report});
    ASSERT_EQ(r.status, 0) << r.err;
    auto j = nlohmann::ordered_json::parse(Slurp(report), nullptr, false);
    const auto& f = j["frameTimes"];
    ASSERT_TRUE(f.is_object()) << Slurp(report);
    EXPECT_EQ(f["warmupFrames"], 30);
    // The warm-up frames are left out of the statistics: 100 run, less 30, leaves 70. The summary
    // line checked below repeats both numbers.
    EXPECT_EQ(f["frames"], 70);
    EXPECT_LE(f["p50Ms"].get<double>(), f["p95Ms"].get<double>());
    EXPECT_LE(f["p99Ms"].get<double>(), f["maxMs"].get<double>());
    for (const char* stage : {"input", "update", "render", "present"})
        EXPECT_TRUE(f["stages"][stage].is_object()) << stage;
    EXPECT_EQ(f["perFrame"]["drawCalls"]["max"], 0) << "headless draws nothing";

    Outcome s = Exec({"--summary", report});
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_NE(s.out.find("70 after 30 of warm-up"), std::string::npos) << s.out;
}

TEST_F(HeadlessRun, TheBenchmarkHeadlessIsTheSimulationAlone) {
    const std::string report = (dir_ / "report.json").string();
    Outcome r = Exec({"--benchmark", "--headless", "--scene", "Demo", "--seconds", "2",
                      "--data-dir", Data(), "--report", report});
    ASSERT_EQ(r.status, 0) << r.err;
    // 2 s at 60 frames a second is 120 frames, and 120 less 30 of warm-up is the 90 printed here.
    // The report's own "frames" below counts all 120.
    EXPECT_NE(r.out.find("benchmark: headless: 90 frames, p50 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("after 30 of warm-up"), std::string::npos) << r.out;
    auto j = nlohmann::ordered_json::parse(Slurp(report), nullptr, false);
    EXPECT_EQ(j["seed"], 1) << "seeded, so every run plays the same match";
    EXPECT_EQ(j["frames"], 120);
    EXPECT_TRUE(j.contains("autopilot")) << "the bot plays";
    EXPECT_FALSE(j.contains("render"));
}

TEST_F(HeadlessRun, GameSecondsAndFrameTime) {
    const std::string report = (dir_ / "report.json").string();
    Outcome r = Exec({"--headless", "--scene", "Demo", "--seconds", "2", "--frame-time", "0.05",
                      "--data-dir", Data(), "--report", report});
    ASSERT_EQ(r.status, 0) << r.err;
    auto j = nlohmann::ordered_json::parse(Slurp(report), nullptr, false);
    // 2 s / 0.05 s = 40 frames; at the default step it would be 120.
    EXPECT_EQ(j["frames"], 40);
    EXPECT_NEAR(j["gameSeconds"].get<double>(), 2.0, 1e-5);
}

TEST_F(HeadlessRun, ASceneFromAnotherAssetDirectory) {
    fs::create_directories(dir_ / "assets/scenes");
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before the child starts.
    std::ofstream(dir_ / "assets/scenes/Tiny.json")
        << R"({"objects": [{"name": "A", "children": [{"name": "B"}]}]})";
    const std::string report = (dir_ / "report.json").string();
    const std::string assets = (dir_ / "assets").string();
    for (const bool viaEnvironment : {false, true}) {
        SCOPED_TRACE(viaEnvironment ? "BALLARENA_ASSETS" : "--assets");
        std::vector<std::string> args{"--headless", "--frames", "2",        "--scene", "Tiny",
                                      "--data-dir", Data(),     "--report", report};
        std::vector<std::string> env;
        if (viaEnvironment)
            env.push_back("BALLARENA_ASSETS=" + assets);
        else
            args.insert(args.end(), {"--assets", assets});
        Outcome r = Exec(args, env);
        ASSERT_EQ(r.status, 0) << r.err;
        auto j = nlohmann::ordered_json::parse(Slurp(report), nullptr, false);
        EXPECT_EQ(j["scene"], "Tiny");
        // Children count as well: A and the B nested in it.
        EXPECT_EQ(j["objects"], 2);
    }
}

TEST_F(HeadlessRun, UsageErrorsExitTwo) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--frames", "many"}, "--frames: 'many'"},
        {{"--frame-time", "0"}, "--frame-time: '0'"},
        {{"--seed"}, "--seed needs a value"},
        {{"--scene", "../x"}, "is not a scene name"},
        {{"--scene", "Nowhere"}, "no scene \"Nowhere\""},
        {{"--assets", "/no/such/dir"}, "the asset directory /no/such/dir does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Every case fails before a frame runs, so there is no frame limit to give.
        std::vector<std::string> args{"--headless", "--scene", "Demo", "--data-dir", Data()};
        // The case's arguments go after the defaults. With {"--scene", "../x"} the command line
        // holds --scene twice, and the expected message is about the second, so the later value
        // must win over "Demo".
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome r = Exec(args);
        // 2 stands for a bad command line; failures that come after the arguments were accepted
        // exit with 1, as the tests below show.
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("usage: ballarena"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// Help that was asked for is a success on stdout, the reverse of a usage error, which prints its
// usage text to stderr and leaves stdout empty.
TEST_F(HeadlessRun, HelpGoesToStdout) {
    Outcome r = Exec({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("usage: ballarena"), std::string::npos);
    EXPECT_NE(r.out.find("--report FILE"), std::string::npos);
    EXPECT_EQ(r.err, "");
}

TEST_F(HeadlessRun, BadSceneFileExitsOneWithTheLoaderMessage) {
    fs::create_directories(dir_ / "assets/scenes");
    std::ofstream(dir_ / "assets/scenes/Bad.json")
        << R"({"objects": [{"components": [{"type": "NoSuchThing"}]}]})";
    const std::string report = (dir_ / "report.json").string();
    Outcome r = Exec({"--headless", "--frames", "1", "--assets", (dir_ / "assets").string(),
                      "--scene", "Bad", "--data-dir", Data(), "--report", report});
    // 1 and not the 2 of an unknown scene name: the scene file is found, but its content is
    // refused.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(
        r.err.find(
            "scenes/Bad.json: objects[0].components[0].type: expected a registered component type, "
            "found \"NoSuchThing\""),
        std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(report)) << "a run that never started writes no report";
}

TEST_F(HeadlessRun, UnwritableReportIsAFailure) {
    // Nothing creates missing-dir, so the report's path cannot be opened even though the run
    // itself is fine.
    Outcome r = Exec({"--headless", "--scene", "Demo", "--frames", "1", "--data-dir", Data(),
                      "--report", (dir_ / "missing-dir" / "r.json").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write the report"), std::string::npos) << r.err;
}

TEST_F(HeadlessRun, AnInterruptOrTerminationEndsTheRunWithAReport) {
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig == SIGINT ? "SIGINT" : "SIGTERM");
        // No frame limit: the run goes on until it is told to stop, and says so once.
        const std::string report = (dir_ / "report.json").string();
        // Both passes use the same path; without this the SIGTERM pass could read the report left
        // by the SIGINT one.
        fs::remove(report);
        // A fresh data directory each time: the store is opened after the stop handlers are in
        // place, so once it exists a signal is safe.
        const fs::path data = dir_ / (sig == SIGINT ? "int" : "term");
        pid_t pid = Spawn(
            {"--headless", "--scene", "Demo", "--data-dir", data.string(), "--report", report});
        const fs::path store = data / "store.sqlite3";
        // Polls every 10 ms, 6000 times at most, so a child that never opens its store fails the
        // test after about a minute instead of hanging it.
        for (int i = 0; i < 6000 && !fs::exists(store); ++i) usleep(10000);
        ASSERT_TRUE(fs::exists(store));
        usleep(100000);
        kill(pid, sig);
        Outcome r = Wait(pid);
        // Exit status 0 also proves that the signal was handled: its default action would kill the
        // process and leave status at -1.
        EXPECT_EQ(r.status, 0) << r.err;
        auto j = nlohmann::ordered_json::parse(Slurp(report), nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << Slurp(report);
        EXPECT_EQ(j["scene"], "Demo");
        const std::string said = "running until interrupted";
        const auto at = r.err.find(said);
        EXPECT_NE(at, std::string::npos) << r.err;
        // Searches again from one past the first hit, so a second copy of the message is found.
        // Had there been no first hit, npos + 1 wraps to 0 and the whole text is searched, which
        // is harmless.
        EXPECT_EQ(r.err.find(said, at + 1), std::string::npos) << "said once: " << r.err;
    }
    // With a limit it is not said.
    Outcome limited =
        Exec({"--headless", "--scene", "Demo", "--frames", "2", "--data-dir", Data()});
    EXPECT_EQ(limited.status, 0) << limited.err;
    EXPECT_EQ(limited.err.find("until interrupted"), std::string::npos) << limited.err;
}

// A JSON file that is not a run's report is refused with 1; a path that cannot be read is a bad
// argument (2).
TEST_F(HeadlessRun, TheSummaryOfSomethingElseExitsOne) {
    std::ofstream(dir_ / "empty.json") << "{}";
    std::ofstream(dir_ / "store.json") << R"({"lvl": 3, "name": "Ann", "money": 40})";
    // The first two files are valid JSON without being reports, hence 1; none.json is never
    // written, hence 2.
    const std::pair<const char*, int> cases[] = {
        {"empty.json", 1}, {"store.json", 1}, {"none.json", 2}};
    for (const auto& [file, status] : cases) {
        SCOPED_TRACE(file);
        Outcome r = Exec({"--summary", (dir_ / file).string()});
        EXPECT_EQ(r.status, status);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("ballarena: --summary: "), std::string::npos) << r.err;
    }
}

// A store as a player's disk might hold it after years: the record under "Save" damaged in ways
// that once crashed every start (nested 50,000 deep) or that no reader accepts.
TEST_F(HeadlessRun, ADamagedSaveCostsTheProgressButNeverTheGame) {
    // Each record breaks in its own way: nesting 50,000 deep, a number beyond the range of a
    // double, one that fits a double but exceeds the largest float (about 3.4e38), a fraction for
    // the level, and text that is not JSON.
    const std::string cases[] = {
        R"({"name": )" + std::string(50000, '[') + std::string(50000, ']') + "}",
        R"({"lvl": 2, "money": 1e400})",
        R"({"lvl": 2, "money": 1e39})",
        R"({"lvl": 3.5})",
        "not json at all",
    };
    int index = 0;
    for (const std::string& save : cases) {
        // Cut to 40 characters, since the first record is over 100,000 long and would flood a
        // failure message.
        SCOPED_TRACE(save.substr(0, 40));
        // A new directory for each case (data0, data1 and so on), so the table can be created
        // afresh and no 'Save.bad' row from an earlier case can satisfy the check at the end.
        const fs::path data = dir_ / ("data" + std::to_string(index++));
        fs::create_directories(data);
        const std::string store = (data / "store.sqlite3").string();
        {
            // The store is built by hand before the game has ever run, so the table and its
            // columns must match what the game expects. The connection is closed before the child
            // starts, so the two never have the database open together.
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db,
                                   "CREATE TABLE kv (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT "
                                   "NULL)",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_stmt* insert = nullptr;
            sqlite3_prepare_v2(db, "INSERT INTO kv VALUES ('Save', ?1)", -1, &insert, nullptr);
            // SQLITE_STATIC makes SQLite use the bytes without copying them; save outlives the
            // statement, so the pointer stays valid through the step.
            sqlite3_bind_text(insert, 1, save.data(), static_cast<int>(save.size()), SQLITE_STATIC);
            ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
            sqlite3_finalize(insert);
            sqlite3_close(db);
        }
        const std::string report = (dir_ / "report.json").string();
        Outcome r = Exec({"--headless", "--seconds", "2", "--autopilot", "--data-dir",
                          data.string(), "--report", report});
        EXPECT_EQ(r.status, 0) << r.err;
        // One newline means one line of complaint: the damage is reported once, and nothing else
        // goes wrong during the run.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find("saved progress under \"Save\" is not a valid record"),
                  std::string::npos)
            << r.err;
        // Keeps the message from quoting the record, which in the first case alone is about
        // 100,000 bytes.
        EXPECT_LT(r.err.size(), 400u);
        auto j = nlohmann::ordered_json::parse(Slurp(report), nullptr, false);
        ASSERT_TRUE(j.is_object()) << Slurp(report).substr(0, 200);
        EXPECT_EQ(j["frames"], 120) << "the game played";
        // The record is dropped whole, not field by field: in the second case "lvl": 2 is readable
        // by itself, yet the level is back to 0.
        EXPECT_EQ(j["match"]["Base"], nlohmann::ordered_json::parse(
                                          R"({"lvl": 0, "name": "Player", "money": 0})"));
        // The damaged text is kept for whoever wants to repair it.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db, "SELECT value FROM kv WHERE key = 'Save.bad'", -1, &select,
                           nullptr);
        // A row must exist under the second key, which only the game can have written, since the
        // test inserted nothing but 'Save'.
        ASSERT_EQ(sqlite3_step(select), SQLITE_ROW);
        // Compares the full text by its byte count, so a shortened copy would fail. The string is
        // copied out before the finalize below, which ends the life of SQLite's own buffer.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)),
                              static_cast<std::size_t>(sqlite3_column_bytes(select, 0))),
                  save);
        sqlite3_finalize(select);
        sqlite3_close(db);
    }
}

}  // namespace
