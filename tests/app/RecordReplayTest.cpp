// The real `ballarena` binary: a window run under Xvfb, driven by xdotool, is recorded and then
// replayed headless twice; all three reports agree but for the wall clock and the runner's name.
// A damaged recording stops the replay with one error line and status 2.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "tests/TestEnvironment.h"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool HaveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

class RecordReplay : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ballarena-record-XXXXXX").string();
        dir = mkdtemp(pattern.data());
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    struct Run {
        int status = -1;
        std::string out, err;
    };
    // Runs a shell script from the test's directory; BIN names the binary in it.
    Run Shell(const std::string& tag, const std::string& script) {
        const fs::path sh = dir / (tag + ".sh"), out = dir / (tag + ".out"),
                       err = dir / (tag + ".err");
        std::ofstream(sh) << "set -e\nexport BIN='" << BALLARENA_BINARY << "'\n" << script << "\n";
        const std::string cmd = "cd '" + dir.string() + "' && sh '" + sh.string() + "' >'" +
                                out.string() + "' 2>'" + err.string() + "'";
        const int raw = std::system(cmd.c_str());
        Run r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = ReadFile(out);
        r.err = ReadFile(err);
        return r;
    }
    // A report less what differs between a window run and its replays by nature.
    static Json Comparable(const fs::path& report) {
        Json j = Json::parse(ReadFile(report), nullptr, false);
        if (j.is_object()) {
            // What the clock measured, and what only a window has: not part of the match.
            for (const char* k : {"wallSeconds", "runner", "frameTimes", "startup", "render"})
                j.erase(k);
        }
        return j;
    }
    Run Replay(const std::string& tag, const fs::path& file, const std::string& extra = "") {
        return Shell(tag, "\"$BIN\" --replay '" + file.string() + "' --data-dir '" +
                              (dir / (tag + "-data")).string() + "' --report '" +
                              (dir / (tag + ".json")).string() + "' " + extra);
    }
};

TEST_F(RecordReplay, AWindowRunDrivenByXdotoolReplaysHeadlessToTheSameReport) {
    if (!HaveTool("xvfb-run") || !HaveTool("xdotool")) SKIP_UNLESS_CI("no xvfb-run or xdotool");
    // Taps where the start screen has its button, drags the on-screen stick (bottom left), holds
    // W, hides and shows the window, and types.
    std::ostringstream s;
    s << "unset SDL_VIDEODRIVER\n"
      << "xvfb-run -a -s '-screen 0 1280x720x24' sh -c \"\\\"\\$BIN\\\" --seed 77 --frames 420 "
         "--record rec.replay --report window.json --data-dir window-data --autopilot & pid=\\$!; "
      << "wid=\\$(timeout 60 xdotool search --sync --name 'Ball Arena' | head -n 1); "
      << "sleep 0.3; xdotool mousemove --window \\$wid 640 500 click 1; "
      << "sleep 0.3; xdotool mousemove --window \\$wid 168 552 mousedown 1 mousemove --window "
         "\\$wid 208 540 mousemove --window \\$wid 248 530; "
      << "sleep 0.3; xdotool mouseup 1; xdotool keydown --window \\$wid w; sleep 0.3; "
      << "xdotool keyup --window \\$wid w; xdotool key --window \\$wid a; "
      << "xdotool windowunmap --sync \\$wid; sleep 0.2; xdotool windowmap --sync \\$wid; "
      << "wait \\$pid\"\n";
    const Run window = Shell("window", s.str());
    ASSERT_EQ(window.status, 0) << window.err;

    const std::string rec = ReadFile(dir / "rec.replay");
    ASSERT_EQ(rec.rfind("ballarena-replay 1\nseed 77\n", 0), 0u) << rec.substr(0, 200);
    // What xdotool did is in the file, in the frames it came.
    for (const char* line :
         {"\nmouse-button Left 1\n", "\nmouse-move ", "\nkey-down W\n", "\nkey-up W\n",
          "\nkey-down A\n", "\nwindow hidden ", "\nwindow shown ", "\nend 420"})
        EXPECT_NE(rec.find(line), std::string::npos) << line;

    const Json original = Comparable(dir / "window.json");
    ASSERT_TRUE(original.is_object());
    for (const char* tag : {"replay1", "replay2"}) {
        const Run r = Replay(tag, dir / "rec.replay");
        ASSERT_EQ(r.status, 0) << r.err;
        const Json full = Json::parse(ReadFile(dir / (std::string(tag) + ".json")));
        EXPECT_EQ(full["runner"], "replay");
        EXPECT_EQ(Comparable(dir / (std::string(tag) + ".json")).dump(2), original.dump(2)) << tag;
    }
}

TEST_F(RecordReplay, ADamagedRecordingGivesOneErrorLineAndStatusTwo) {
    const std::string good =
        "ballarena-replay 1\nseed 3\nscene \"Level\"\nautopilot 1\nframe 0.016666668\n"
        "key-down W\nframe 0.016666668\nkey-up W\nend 2\n";
    std::ofstream(dir / "good.replay") << good;
    const Run ok = Replay("good", dir / "good.replay");
    ASSERT_EQ(ok.status, 0) << ok.err;
    const Json report = Json::parse(ReadFile(dir / "good.json"));
    EXPECT_EQ(report["frames"], 2);
    EXPECT_EQ(report["seed"], 3);
    EXPECT_TRUE(report.contains("autopilot"));

    struct Case {
        const char* name;
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"truncated", good.substr(0, good.find("key-up")),
         "line 8: the file ends without its 'end' line: it is truncated"},
        {"version", "ballarena-replay 9\n" + good.substr(good.find('\n') + 1),
         "line 1: the file is of replay version 9, this build reads version 1"},
        {"event", good.substr(0, good.find("key-up")) + "warp 1 2\nend 2\n",
         "line 8: unknown event 'warp'"},
    };
    for (const Case& c : cases) {
        const fs::path file = dir / (std::string(c.name) + ".replay");
        std::ofstream(file) << c.text;
        const Run r = Replay(c.name, file);
        EXPECT_EQ(r.status, 2) << c.name;
        EXPECT_EQ(r.err, "ballarena: --replay " + file.string() + ": " + c.error + "\n") << c.name;
        EXPECT_FALSE(fs::exists(dir / (std::string(c.name) + "-data"))) << "nothing ran";
    }

    // The file says what runs; a command line that says otherwise is refused.
    const Run seed = Replay("seed", dir / "good.replay", "--seed 4");
    EXPECT_EQ(seed.status, 2);
    EXPECT_NE(seed.err.find("--replay takes the seed"), std::string::npos) << seed.err;
    const Run headless = Shell("headless", "\"$BIN\" --headless --record x.replay --frames 1");
    EXPECT_EQ(headless.status, 2);
    EXPECT_NE(headless.err.find("--record records a window run"), std::string::npos)
        << headless.err;
}

}  // namespace
