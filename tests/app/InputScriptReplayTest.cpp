// Drives the real `ballarena` binary: a headless run with a seed and an input script (or the
// autopilot) replays exactly, a bad script is refused before anything runs, and a windowed run on
// SDL's offscreen driver plays the script too.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/app/BinaryRun.h"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using binaryrun::ReadFile;
using binaryrun::Run;

namespace {

// The level when the tree has it, else the engine's demo scene.
std::string SceneToPlay() {
    // Looks in the source tree for the level's file, but returns the bare name, since --scene
    // takes a scene name and not a path.
    return fs::exists(fs::path(BALLARENA_SOURCE_DIR) / "assets/scenes/Level.json") ? "Level"
                                                                                   : "Demo";
}

// Adds to the shared fixture what these tests need: a way to put a script on disk and a way to
// read a report so that two runs can be compared. The string handed to the base keeps this suite's
// name apart, and 'dir', where the files go, comes from the base.
class ReplayTest : public binaryrun::BinaryTest {
protected:
    ReplayTest() : BinaryTest("ballarena-replay") {}
    // The stream is a temporary, so it is flushed and closed at the end of its statement. The file
    // is complete before its path is returned and a run can open it.
    fs::path Write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return dir / name;
    }
    // The report without what the wall clock measures.
    static Json Replayable(const fs::path& report) {
        // With exceptions turned off, text that is not JSON gives a discarded value instead of
        // throwing. That value is not an object, so the erasing is skipped and it is up to the
        // caller to check is_object().
        Json j = Json::parse(ReadFile(report), nullptr, false);
        if (j.is_object()) {
            j.erase("wallSeconds");
            j.erase("frameTimes");  // measured, like the wall clock
            j.erase("startup");
        }
        return j;
    }
};

}  // namespace

// Runs the same command twice for each kind of input and compares the two reports whole, apart
// from the measured times. Anything that makes the game depend on the clock or on an unseeded
// random number shows up here as a difference.
TEST_F(ReplayTest, AHeadlessRunWithASeedAndAScriptReplaysExactly) {
    // Seven commands; the line starting with # is a comment and does not count. The last is due at
    // 10 seconds, inside the 12 the run lasts, so all of them get their turn. Adding or removing a
    // command means changing the 'fired' number checked below.
    const fs::path script = Write("steer.txt",
                                  "# start, then run a square\n"
                                  "0.5 tap StartButton\n"
                                  "4.0 stick 0 1\n"
                                  "5.5 stick 1 0\n"
                                  "7.0 stick 0 -1\n"
                                  "8.5 stick -0.7 0.7\n"
                                  "9.0 key Space\n"
                                  "10 stick release\n");
    struct Case {
        const char* what;
        std::string extra;
    };
    const Case cases[] = {
        {"script", "--input-script '" + script.string() + "'"},
        {"autopilot", "--autopilot"},
        {"script and autopilot", "--autopilot --input-script '" + script.string() + "'"},
    };
    for (const Case& c : cases) {
        std::vector<Json> reports;
        for (int i = 0; i < 2; ++i) {
            const std::string tag = std::string(c.what).substr(0, 6) + std::to_string(i);
            // A fresh data directory each time: saved progress would carry from one run to the
            // next.
            const fs::path data = dir / (tag + "-data"), report = dir / (tag + ".json");
            const Run r =
                Ballarena(tag, "--headless --scene " + SceneToPlay() +
                                   " --seed 1234 --seconds 12 " + c.extra + " --data-dir '" +
                                   data.string() + "' --report '" + report.string() + "'");
            ASSERT_EQ(r.status, 0) << c.what << "\n" << r.err;
            reports.push_back(Replayable(report));
            // Without this, two unreadable reports would be written out as the same text and pass
            // as an exact replay.
            ASSERT_TRUE(reports.back().is_object()) << c.what;
        }
        // Comparing the indented text rather than the values makes a failure readable and also
        // catches keys that come in a different order.
        EXPECT_EQ(reports[0].dump(2), reports[1].dump(2)) << c.what;
        if (c.extra.find("--input-script") != std::string::npos) {
            EXPECT_EQ(reports[0]["inputScript"]["fired"], 7) << c.what;
        }
        if (c.extra.find("--autopilot") != std::string::npos) {
            EXPECT_TRUE(reports[0].contains("autopilot")) << c.what;
        }
    }
}

TEST_F(ReplayTest, ABadScriptIsRefusedBeforeTheRunWithItsLineNumber) {
    const fs::path script = Write("bad.txt", "0.5 tap StartButton\n\n1 stick 0 2\n");
    const fs::path data = dir / "data", report = dir / "report.json";
    const Run r = Ballarena("bad", "--headless --seconds 1 --input-script '" + script.string() +
                                       "' --data-dir '" + data.string() + "' --report '" +
                                       report.string() + "'");
    // Status 2 stands for a command line that cannot be carried out. The message is compared in
    // full, so nothing else may be printed to the error stream.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "ballarena: --input-script " + script.string() +
                         ": line 3: stick value '2' is outside -1..1\n");
    EXPECT_FALSE(fs::exists(report)) << "nothing ran";
    EXPECT_FALSE(fs::exists(data)) << "not even the store was opened";

    const Run missing =
        Ballarena("missing", "--headless --input-script '" + (dir / "nope.txt").string() + "'");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("nope.txt: cannot read it"), std::string::npos) << missing.err;

    // A directory does exist, so a test for existence alone would let it through. The message has
    // to say what is wrong with it.
    const Run directory = Ballarena("directory", "--headless --input-script '" + dir.string() + "'");
    EXPECT_EQ(directory.status, 2);
    EXPECT_EQ(directory.err,
              "ballarena: --input-script " + dir.string() + ": cannot read it: it is a directory\n");
}

// First makes a report with a short autopilot run, then has the binary read it back with
// --summary. The rest goes through paths that give no summary, and tells status 2, nothing
// readable at the path, from status 1, a file that was read but is no report.
TEST_F(ReplayTest, TheSummaryReadsTheRunsReport) {
    const fs::path data = dir / "data", report = dir / "report.json";
    const Run run = Ballarena("run", "--headless --scene " + SceneToPlay() +
                                         " --seed 5 --seconds 3 --autopilot --data-dir '" +
                                         data.string() + "' --report '" + report.string() + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    const Run summary = Ballarena("summary", "--summary '" + report.string() + "'");
    EXPECT_EQ(summary.status, 0) << summary.err;
    // rfind with position 0 can match only at the very start, so this asks whether the output
    // begins with the headline.
    EXPECT_EQ(summary.out.rfind("Ball Arena: headless run of " + SceneToPlay() + ", seed 5\n", 0),
              0u)
        << summary.out;
    // 3 seconds at the default step of 1/60 make 180 frames.
    EXPECT_NE(summary.out.find("  played     3.0 game seconds in 180 frames"), std::string::npos)
        << summary.out;
    EXPECT_NE(summary.out.find("  autopilot  "), std::string::npos) << summary.out;

    // A path that cannot be read is a bad command line; a file that is not a report is not.
    const Run missing = Ballarena("nosummary", "--summary '" + (dir / "none.json").string() + "'");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("cannot read the report"), std::string::npos) << missing.err;
    const Run directory = Ballarena("dirsummary", "--summary '" + dir.string() + "'");
    EXPECT_EQ(directory.status, 2);
    EXPECT_EQ(directory.err, "ballarena: --summary: cannot read the report " + dir.string() +
                                 ": it is a directory\n");
    // The brackets are balanced, so this is well-formed JSON, and the one thing wrong with it as
    // input is its depth: 100000 levels where 256 are allowed.
    const fs::path notReport = Write("deep.json", std::string(100000, '[') + std::string(100000, ']'));
    const Run bad = Ballarena("badsummary", "--summary '" + notReport.string() + "'");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("is not a JSON report (nested deeper than 256 levels"),
              std::string::npos)
        << bad.err;
    // One newline means one line of error, however long the bad file is.
    EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1) << bad.err;
}

// The same script feature without --headless. SDL's offscreen driver stands in for a display, so
// the windowed path can run on a machine that has none. The scene is fixed to Demo, because the
// failures expected below rest on what that scene lacks.
TEST_F(ReplayTest, AWindowedRunOnTheOffscreenDriverPlaysTheScriptToo) {
    // The last command is due at 0.2 seconds and must come up within the 30 frames of the run.
    const fs::path script = Write("tap.txt", "0 stick 0 1\n0.1 tap NoSuchControl\n0.2 key W\n");
    const fs::path data = dir / "data", report = dir / "report.json";
    const Run r =
        Ballarena("window",
                  "--frames 30 --scene Demo --input-script '" + script.string() + "' --data-dir '" +
                      data.string() + "' --report '" + report.string() + "'",
                  "SDL_VIDEODRIVER=offscreen");
    // Commands that fail do not fail the run: the status stays 0, and the report counts them.
    ASSERT_EQ(r.status, 0) << r.err;
    const Json j = Replayable(report);
    EXPECT_EQ(j["runner"], "window");
    // A command counts as fired even when it finds nothing to act on, so 'fired' is 3 here and the
    // two failures are among them.
    EXPECT_EQ(j["inputScript"]["fired"], 3);
    // The demo scene has neither a stick nor that control: one error line each.
    EXPECT_EQ(j["inputScript"]["failed"], 2);
    // The message carries the line number, the command as written and the reason, so a script can
    // be mended from the error output alone.
    EXPECT_NE(
        r.err.find("input script line 2 (0.1 tap NoSuchControl): no button named 'NoSuchControl'"),
        std::string::npos)
        << r.err;
}
