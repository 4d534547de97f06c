// The real `ballarena` binary: a window run under Xvfb, driven by xdotool, is recorded and then
// replayed headless twice; all three reports agree but for the wall clock and the runner's name.
// A damaged recording stops the replay with one error line and status 2.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "tests/TestEnvironment.h"
#include "tests/app/BinaryRun.h"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using binaryrun::ReadFile;
using binaryrun::Run;

namespace {

bool HaveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

class RecordReplay : public binaryrun::BinaryTest {
protected:
    RecordReplay() : BinaryTest("ballarena-record") {}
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

TEST_F(RecordReplay, AWindowRunDrivenByXdotoolReplaysHeadlessAndInAWindowToTheSameReport) {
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

    // Watched in a window: the viewer's own click, keys and a hide of the window reach nothing
    // of the match, the window takes the recorded size, and the frames keep the recorded pace.
    std::ostringstream w;
    w << "unset SDL_VIDEODRIVER\n"
      << "xvfb-run -a -s '-screen 0 1280x720x24' sh -c '"
      << "\"$BIN\" --replay rec.replay --watch --report watch.json --data-dir watch-data "
         "--screenshot watch.png & pid=$!; "
      << "wid=$(timeout 60 xdotool search --sync --name \"Ball Arena\" | head -n 1); "
      << "sleep 0.5; xdotool mousemove --window $wid 640 500 click 1 key --window $wid d; "
      << "xdotool windowunmap --sync $wid; sleep 0.5; xdotool windowmap --sync $wid; "
      << "xdotool keydown --window $wid s; sleep 0.3; xdotool keyup --window $wid s; "
      << "wait $pid'\n";
    const Run watch = Shell("watch", w.str());
    ASSERT_EQ(watch.status, 0) << watch.err;
    const Json watched = Json::parse(ReadFile(dir / "watch.json"));
    EXPECT_EQ(watched["runner"], "window-replay");
    EXPECT_EQ(Comparable(dir / "watch.json").dump(2), original.dump(2));
    EXPECT_EQ(watched["render"]["window"], Json::parse(ReadFile(dir / "window.json"))["render"]["window"]);
    // Every frame but the first waits out the recorded time of the next one.
    EXPECT_GE(watched["wallSeconds"].get<double>(), watched["realSeconds"].get<double>() - 0.1);
    EXPECT_TRUE(fs::exists(dir / "watch.png"));
}

// The width and height of a PNG file, from its header.
std::pair<int, int> PngSize(const fs::path& file) {
    const std::string png = ReadFile(file);
    if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return {0, 0};
    auto be32 = [&png](std::size_t at) {
        int v = 0;
        for (std::size_t i = 0; i < 4; ++i) v = v * 256 + static_cast<unsigned char>(png[at + i]);
        return v;
    };
    return {be32(16), be32(20)};
}

TEST_F(RecordReplay, AWatchedRecordingKeepsItsPaceAndAppliesItsWindowEventsToTheGame) {
    // Twelve frames of a quarter second: three seconds, of which the game is hidden for one (its
    // time stands still) and then resized. Drawn as fast as it can, it would take a fraction.
    std::string rec =
        "ballarena-replay 1\nseed 5\nscene \"Level\"\nautopilot 1\nframe-time 0.016666668\n"
        "screen 1280 720 1\n";
    for (int f = 0; f < 12; ++f) {
        rec += "frame 0.25\n";
        if (f == 4) rec += "window hidden 1280 720\n";
        if (f == 8) rec += "window shown 1280 720\nwindow resized 800 600\n";
    }
    rec += "end 12\n";
    std::ofstream(dir / "paced.replay") << rec;

    const Run headless = Replay("headless", dir / "paced.replay");
    ASSERT_EQ(headless.status, 0) << headless.err;
    const Run watch = Replay("watch", dir / "paced.replay", "--watch --offscreen --screenshot w.png");
    ASSERT_EQ(watch.status, 0) << watch.err;

    const Json h = Json::parse(ReadFile(dir / "headless.json"));
    const Json w = Json::parse(ReadFile(dir / "watch.json"));
    EXPECT_EQ(Comparable(dir / "watch.json").dump(2), Comparable(dir / "headless.json").dump(2));
    EXPECT_EQ(w["runner"], "window-replay");
    EXPECT_EQ(w["frames"], 12);
    EXPECT_DOUBLE_EQ(w["realSeconds"].get<double>(), 3.0);
    // Hidden from the fifth frame to the ninth: four frames of game time stood still.
    EXPECT_NEAR(w["gameSeconds"].get<double>(), 2.0, 1e-4);
    EXPECT_EQ(h["gameSeconds"], w["gameSeconds"]);
    EXPECT_GE(w["wallSeconds"].get<double>(), 2.7);
    EXPECT_LT(h["wallSeconds"].get<double>(), w["wallSeconds"].get<double>());
    // The window opened at the recorded screen and followed its resize.
    EXPECT_EQ(w["render"]["window"], Json::parse("[1280, 720]"));
    EXPECT_EQ(PngSize(dir / "w.png"), std::make_pair(800, 600));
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
        {"path", "ballarena-replay 1\nseed 3\nscene \"../scenes/Level\"\nend 0\n",
         "line 3: '\"../scenes/Level\"' is not a scene name (a file of assets/scenes/ without "
         ".json)"},
    };
    for (const Case& c : cases) {
        const fs::path file = dir / (std::string(c.name) + ".replay");
        std::ofstream(file) << c.text;
        const Run r = Replay(c.name, file);
        EXPECT_EQ(r.status, 2) << c.name;
        EXPECT_EQ(r.err, "ballarena: --replay " + file.string() + ": " + c.error + "\n") << c.name;
        EXPECT_FALSE(fs::exists(dir / (std::string(c.name) + "-data"))) << "nothing ran";
    }

    // A recording of a scene this build does not have: one line, no usage.
    std::ofstream(dir / "other.replay") << "ballarena-replay 1\nseed 3\nscene \"Moon\"\nend 0\n";
    const Run other = Replay("other", dir / "other.replay");
    EXPECT_EQ(other.status, 2);
    EXPECT_EQ(other.err.rfind("ballarena: --replay " + (dir / "other.replay").string() +
                                  ": its scene: no scene \"Moon\" in ",
                              0),
              0u)
        << other.err;
    EXPECT_EQ(std::count(other.err.begin(), other.err.end(), '\n'), 1) << other.err;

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
