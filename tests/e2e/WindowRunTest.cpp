// The real `ballarena` binary with its window: under Xvfb (a real X window, dragged with xdotool),
// on SDL's offscreen driver with no X server at all, and headless with a screenshot of the end.
// Each run writes a PNG that must hold a picture, not a blank frame.

#include <gtest/gtest.h>
#include <stb_image.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "tests/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    bool Loaded() const { return width > 0; }
    // y from the top, as the file stores it.
    const unsigned char* At(int x, int y) const {
        return &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    }
    int Brightness(int x, int y) const { return At(x, y)[0] + At(x, y)[1] + At(x, y)[2]; }
};

Image Load(const fs::path& p) {
    Image img;
    int n = 0;
    unsigned char* data = stbi_load(p.c_str(), &img.width, &img.height, &n, 4);
    if (!data) return {};
    img.rgba.assign(data, data + static_cast<std::size_t>(img.width) * img.height * 4);
    stbi_image_free(data);
    return img;
}

// A picture, not a cleared frame: many colours, over a good part of the image.
void ExpectPicture(const Image& img) {
    ASSERT_TRUE(img.Loaded());
    std::set<std::uint32_t> colours;
    long differing = 0;
    const unsigned char* first = img.At(0, 0);
    for (int y = 0; y < img.height; y += 3)
        for (int x = 0; x < img.width; x += 3) {
            const unsigned char* p = img.At(x, y);
            colours.insert((p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3));
            differing +=
                std::abs(p[0] - first[0]) + std::abs(p[1] - first[1]) + std::abs(p[2] - first[2]) >
                30;
        }
    EXPECT_GT(colours.size(), 50u);
    EXPECT_GT(differing, static_cast<long>(img.width / 3) * (img.height / 3) / 5);
}

bool HaveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

class WindowRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ballarena-window-XXXXXX").string();
        dir_ = mkdtemp(pattern.data());
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Runs a shell command line; stdout and stderr go to files in the run directory.
    int Shell(const std::string& command) {
        std::ofstream(dir_ / "run.sh") << "set -e\n" << command << "\n";
        std::string line = "unset BALLARENA_ASSETS; sh " + (dir_ / "run.sh").string() + " >" +
                           (dir_ / "out").string() + " 2>" + (dir_ / "err").string();
        int ws = std::system(line.c_str());
        return WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    }
    std::string Err() const {
        std::ifstream in(dir_ / "err");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string Out() const {
        std::ifstream in(dir_ / "out");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string Bin() const { return std::string("'") + BALLARENA_BINARY + "'"; }
    std::string Args(const std::string& shot, const std::string& more = "") const {
        return " --scene RenderDemo --data-dir '" + (dir_ / "data").string() + "' --screenshot '" +
               (dir_ / shot).string() + "' " + more;
    }
    fs::path dir_;
};

TEST_F(WindowRun, UnderXvfbTheWindowWritesItsLastFrame) {
    if (!HaveTool("xvfb-run")) SKIP_UNLESS_CI("no xvfb-run");
    const int status = Shell("unset SDL_VIDEODRIVER; xvfb-run -a -s '-screen 0 1280x720x24' " +
                             Bin() + Args("x11.png", "--frames 20"));
    ASSERT_EQ(status, 0) << Err();
    Image img = Load(dir_ / "x11.png");
    ASSERT_TRUE(img.Loaded());
    EXPECT_EQ(img.width, 1280);
    EXPECT_EQ(img.height, 720);
    ExpectPicture(img);
}

TEST_F(WindowRun, TheOffscreenDriverNeedsNoDisplay) {
    for (const char* ask : {"SDL_VIDEODRIVER=offscreen ", "unset SDL_VIDEODRIVER; "}) {
        SCOPED_TRACE(ask);
        const std::string more = std::string("--frames 10") +
                                 (std::string(ask).find("unset") == 0 ? " --offscreen" : "");
        const int status = Shell(std::string("unset DISPLAY WAYLAND_DISPLAY; ") + ask + Bin() +
                                 Args("offscreen.png", more));
        ASSERT_EQ(status, 0) << Err();
        ExpectPicture(Load(dir_ / "offscreen.png"));
        fs::remove(dir_ / "offscreen.png");
    }
}

// No silent fall back to an invisible window: a display that cannot be opened, or none at all,
// ends the run at once with one line that says so.
TEST_F(WindowRun, ADisplayThatCannotBeOpenedExitsOneWithOneLine) {
    const struct {
        const char* environment;
        const char* line;
    } cases[] = {
        {"unset WAYLAND_DISPLAY SDL_VIDEODRIVER; DISPLAY=:4917",
         "window: cannot open the display ':4917' named by DISPLAY"},
        {"unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER;",
         "window: there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment);
        const int status =
            Shell(std::string(c.environment) + " " + Bin() +
                  Args("never.png", "--frames 10 --report '" + (dir_ / "r.json").string() + "'"));
        EXPECT_EQ(status, 1);
        const std::string err = Err();
        EXPECT_EQ(err.rfind(c.line, 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("--offscreen"), std::string::npos) << "names the way out: " << err;
        EXPECT_FALSE(fs::exists(dir_ / "never.png"));
    }
}

// A window run loads its scene while SDL's video starts: a scene that does not load still ends
// the run as it would headless, with its one error line and status, and no window, whether the
// display opened meanwhile or not.
TEST_F(WindowRun, ASceneThatDoesNotLoadEndsAWindowRunWithItsError) {
    fs::create_directories(dir_ / "assets/scenes");
    std::ofstream(dir_ / "assets/scenes/Level.json") << "{\"objects\": [";
    const std::string assets = " --assets '" + (dir_ / "assets").string() + "'";
    const struct {
        const char* environment;
        const char* args;
        int status;
        const char* said;
    } cases[] = {
        {"SDL_VIDEODRIVER=offscreen", " --scene Level", 1, "Level.json"},
        {"unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER;", " --scene Level", 1, "Level.json"},
        {"SDL_VIDEODRIVER=offscreen", " --scene NoSuchScene", 2, "--scene"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.environment) + c.args);
        const int status = Shell(std::string(c.environment) + " " + Bin() + assets + c.args +
                                 " --frames 5 --data-dir '" + (dir_ / "data").string() +
                                 "' --screenshot '" + (dir_ / "never.png").string() + "'");
        EXPECT_EQ(status, c.status) << Err();
        const std::string err = Err();
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
        EXPECT_EQ(("\n" + err).find("\nwindow:"), std::string::npos)
            << "no window was tried: " << err;
        EXPECT_FALSE(fs::exists(dir_ / "never.png"));
    }
}

// Ctrl+C or a kill ends a windowed run after its frame, with its report and its screenshot.
TEST_F(WindowRun, AnInterruptEndsAWindowedRunWithItsReport) {
    for (const char* sig : {"INT", "TERM"}) {
        SCOPED_TRACE(sig);
        const fs::path report = dir_ / "r.json";
        fs::remove(report);
        std::ostringstream script;
        script << "unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER\n"
               << Bin() << Args("stopped.png", "--offscreen --debug-log --report '" + report.string() + "'")
               << " & pid=$!\n"
               // Once the window is up the stop handlers are in place and frames are drawn.
               << "until grep -q 'window: shown' '" << (dir_ / "out").string()
               << "'; do sleep 0.05; done; sleep 1\n"
               << "kill -" << sig << " $pid; wait $pid\n";
        ASSERT_EQ(Shell(script.str()), 0) << Err();
        std::ifstream in(report);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find("\"runner\": \"window\""), std::string::npos) << text.str();
        ExpectPicture(Load(dir_ / "stopped.png"));
    }
}

// The window's size is asked for on the command line, or is the one the last run left.
TEST_F(WindowRun, AResizedWindowOpensAtThatSizeNextTime) {
    if (!HaveTool("xvfb-run") || !HaveTool("xdotool")) SKIP_UNLESS_CI("no xvfb-run or xdotool");
    const std::string xvfb = "unset SDL_VIDEODRIVER\nxvfb-run -a -s '-screen 0 1280x720x24' ";
    // Asked for: a portrait window on a landscape screen.
    ASSERT_EQ(Shell(xvfb + Bin() + Args("asked.png", "--frames 10 --window 400x700")), 0) << Err();
    Image asked = Load(dir_ / "asked.png");
    EXPECT_EQ(asked.width, 400);
    EXPECT_EQ(asked.height, 700);

    // Resized by the user while it runs...
    std::ostringstream script;
    script << xvfb << "sh -c \"" << Bin() << Args("resized.png", "--frames 150") << " & pid=\\$!; "
           << "wid=\\$(xdotool search --sync --name 'Ball Arena' | head -n 1); "
           << "sleep 0.3; xdotool windowsize --sync \\$wid 900 500; wait \\$pid\"\n";
    ASSERT_EQ(Shell(script.str()), 0) << Err();
    Image resized = Load(dir_ / "resized.png");
    EXPECT_EQ(resized.width, 900);
    EXPECT_EQ(resized.height, 500);
    // ... and restarted: that size, not the asked one nor the default.
    ASSERT_EQ(Shell(xvfb + Bin() + Args("restored.png", "--frames 10")), 0) << Err();
    Image restored = Load(dir_ / "restored.png");
    EXPECT_EQ(restored.width, 900);
    EXPECT_EQ(restored.height, 500);
    ExpectPicture(restored);
}

// A desktop player with a keyboard: Return starts the match, Escape pauses it and resumes it. The
// run ends paused, so its last frame shows the pause panel.
TEST_F(WindowRun, ReturnStartsAMatchAndEscapePausesAndResumes) {
    if (!HaveTool("xvfb-run") || !HaveTool("xdotool")) SKIP_UNLESS_CI("no xvfb-run or xdotool");
    const fs::path report = dir_ / "r.json";
    // Escape does nothing until the countdown has ended, so it is pressed until the pause is
    // logged; the run has no limit and ends with Ctrl+C while paused.
    const std::string out = (dir_ / "out").string();
    auto until = [&](const std::string& line, const std::string& key) {
        return "until grep -q '" + line + "' '" + out + "'; do xdotool key --window \\$wid " + key +
               "; sleep 0.3; done; ";
    };
    std::ostringstream script;
    script << "unset SDL_VIDEODRIVER\n"
           << "xvfb-run -a -s '-screen 0 1280x720x24' sh -c \"" << Bin()
           << Args("paused.png",
                   "--scene Level --window 640x360 --debug-log --report '" + report.string() + "'")
           << " & pid=\\$!; "
           << "wid=\\$(xdotool search --sync --name 'Ball Arena' | head -n 1); sleep 0.5; "
           << "xdotool key --window \\$wid Return; " << until("pause: game time stopped", "Escape")
           << until("pause: resumed", "Escape")
           << "sleep 0.3; xdotool key --window \\$wid Escape; sleep 1; kill -INT \\$pid; wait "
              "\\$pid\"\n";
    ASSERT_EQ(Shell(script.str()), 0) << Err();
    const std::string log = Out() + Err();
    const auto paused = log.find("pause: game time stopped");
    ASSERT_NE(paused, std::string::npos) << log;
    const auto resumed = log.find("pause: resumed", paused);
    ASSERT_NE(resumed, std::string::npos) << log;
    EXPECT_NE(log.find("pause: game time stopped", resumed), std::string::npos) << log;
    std::ifstream in(report);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\"isStart\": true"), std::string::npos) << "Return started it";
    ExpectPicture(Load(dir_ / "paused.png"));
}

// With nothing remembered, the first window takes the display's shape and fits in it.
TEST_F(WindowRun, AFirstWindowOnAPortraitDisplayIsPortrait) {
    if (!HaveTool("xvfb-run")) SKIP_UNLESS_CI("no xvfb-run");
    ASSERT_EQ(Shell("unset SDL_VIDEODRIVER; xvfb-run -a -s '-screen 0 600x1000x24' " + Bin() +
                    Args("portrait.png", "--frames 10")),
              0)
        << Err();
    Image img = Load(dir_ / "portrait.png");
    ASSERT_TRUE(img.Loaded());
    EXPECT_GT(img.height, img.width);
    EXPECT_LE(img.width, 600);
    EXPECT_LE(img.height, 1000);
}

TEST_F(WindowRun, HeadlessDrawsTheFinalStateOnce) {
    const int status = Shell("unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER; " + Bin() +
                             Args("headless.png", "--headless --frames 30"));
    ASSERT_EQ(status, 0) << Err();
    Image img = Load(dir_ / "headless.png");
    ExpectPicture(img);
    EXPECT_EQ(img.width, 1280);  // the virtual headless screen
}

// Without a screenshot a headless run leaves out what only the picture shows (particle motion, the
// health bars following their fighters); the match it plays is the one a run that draws its end
// plays, field for field.
TEST_F(WindowRun, AHeadlessRunThatNeverDrawsPlaysTheSameMatchAsOneThatDrawsItsEnd) {
    const auto play = [&](const std::string& name, const std::string& more) {
        const std::string report = (dir_ / (name + ".json")).string();
        const int status = Shell("unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER; " + Bin() +
                                 " --headless --autopilot --seed 5 --seconds 12 --data-dir '" +
                                 (dir_ / name).string() + "' --report '" + report + "' " + more);
        EXPECT_EQ(status, 0) << Err();
        std::ifstream in(report);
        return nlohmann::ordered_json::parse(in, nullptr, false);
    };
    const nlohmann::ordered_json never = play("never", "");
    const nlohmann::ordered_json drawn = play("drawn", "--screenshot '" + (dir_ / "end.png").string() + "'");
    ASSERT_TRUE(never.is_object() && drawn.is_object());
    ASSERT_TRUE(never["match"]["fight"].is_object()) << never["match"].dump().substr(0, 300);
    EXPECT_EQ(never["match"], drawn["match"]);
    EXPECT_EQ(never["effects"], drawn["effects"]);
    EXPECT_EQ(never["objects"], drawn["objects"]);
    EXPECT_TRUE(fs::exists(dir_ / "end.png"));
}

TEST_F(WindowRun, TheBenchmarkWithoutADisplayDrawsOffscreen) {
    const std::string report = (dir_ / "bench.json").string();
    const int status =
        Shell("unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER; " + Bin() +
              " --benchmark --debug-log --scene RenderDemo --frames 60 --data-dir '" +
              (dir_ / "data").string() + "' --report '" + report + "'");
    ASSERT_EQ(status, 0) << Err();
    EXPECT_NE(Out().find("benchmark: window 1280x720, high scale 1.00, "), std::string::npos)
        << Out();
    EXPECT_NE((Out() + Err()).find("window: offscreen"), std::string::npos) << Out() << Err();
    std::ifstream in(report);
    auto j = nlohmann::ordered_json::parse(in, nullptr, false);
    ASSERT_FALSE(j.is_discarded());
    EXPECT_EQ(j["frameTimes"]["frames"], 30);
    EXPECT_GT(j["frameTimes"]["perFrame"]["drawCalls"]["mean"].get<double>(), 0.0);
    EXPECT_EQ(j["frameTimes"]["perFrame"]["pixels"]["max"], 1280 * 720);
    EXPECT_EQ(j["render"]["vsync"], false) << "pacing off";
    EXPECT_EQ(j["render"]["maxFps"], 0);
    EXPECT_NEAR(j["gameSeconds"].get<double>(), 1.0, 1e-4) << "fixed frames of 1/60 s";

    // Where the start went: every phase of a window's start took some time, on the main thread
    // or alongside on another, and the main thread's phases together are part of the time to
    // the first frame, not more. The GL driver's libraries load from the start (the machine has
    // a driver: it drew) and the fonts are rasterised meanwhile.
    const auto& st = j["startup"];
    const auto& ahead = st["ahead"];
    double phases = 0;
    for (const char* p : {"storeSeconds", "sceneSeconds", "videoSeconds", "windowSeconds",
                          "shadersSeconds", "uploadsSeconds", "uiSeconds", "firstFrameSeconds"}) {
        const double alongside = ahead.contains(p) ? ahead[p].get<double>() : 0.0;
        EXPECT_GT(st[p].get<double>() + alongside, 0.0) << p;
        phases += st[p].get<double>();
    }
    EXPECT_LE(phases, st["toFirstFrameSeconds"].get<double>() + 1e-3);
    // (The store and the scene load alongside only where a fork cannot hang on another
    // thread's lock: not under a sanitizer, see engine/core/ForkSafety.h.)
    for (const char* p : {"videoSeconds", "uiSeconds"})
        EXPECT_GT(ahead[p].get<double>(), 0.0) << p << ": " << st.dump();
    EXPECT_GT(st["residentMBAtFirstFrame"].get<double>(), 1.0);
    EXPECT_GE(st["peakMBAtFirstFrame"].get<double>(), st["residentMBAtFirstFrame"].get<double>());
    // The kinds of resident memory add up to the whole, to the rounding of each.
    const auto& kinds = st["residentAtFirstFrame"];
    EXPECT_NEAR(kinds["anonMB"].get<double>() + kinds["fileMB"].get<double>() +
                    kinds["shmemMB"].get<double>(),
                st["residentMBAtFirstFrame"].get<double>(), 0.2)
        << st.dump();
    EXPECT_GT(kinds["fileMB"].get<double>(), 0.0);
    // And so do the parts each phase added, to the rounding of each of the nine.
    const auto& growth = st["residentGrowthMB"];
    double grown = 0;
    for (const char* p : {"beforeStart", "store", "scene", "video", "window", "shaders",
                          "uploads", "ui", "firstFrame"}) {
        ASSERT_TRUE(growth.contains(p)) << p << ": " << st.dump();
        grown += growth[p].get<double>();
    }
    EXPECT_NEAR(grown, st["residentMBAtFirstFrame"].get<double>(), 0.5) << st.dump();
    EXPECT_GT(growth["video"].get<double>(), 1.0) << "the GL driver is loaded there";

    // A first start compiles its programs and keeps them with the data; the next takes them all
    // from there and compiles none.
    const auto& first = st["programs"];
    EXPECT_GE(first["compiled"].get<int>(), 4) << st.dump();
    EXPECT_EQ(first["fromBinaries"], 0);
    EXPECT_EQ(first["binariesWritten"], first["compiled"]);
    ASSERT_EQ(Shell("unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER; " + Bin() +
                    " --benchmark --scene RenderDemo --frames 10 --data-dir '" +
                    (dir_ / "data").string() + "' --report '" + report + "'"),
              0)
        << Err();
    std::ifstream again(report);
    const auto second = nlohmann::ordered_json::parse(again, nullptr, false);
    ASSERT_FALSE(second.is_discarded());
    const auto& programs = second["startup"]["programs"];
    EXPECT_EQ(programs["compiled"], 0) << programs.dump();
    EXPECT_EQ(programs["binariesRefused"], 0);
    EXPECT_EQ(programs["fromBinaries"], first["compiled"]);
}

// Portrait, at half scale: the file has the window's size, the scene is drawn at a quarter of
// its pixels, and it still is a picture, stretched over the whole window.
TEST_F(WindowRun, ARenderScaleDrawsTheSceneSmallAndTheWindowFull) {
    const std::string report = (dir_ / "r.json").string();
    const int status = Shell("SDL_VIDEODRIVER=offscreen " + Bin() +
                             Args("scaled.png", "--frames 10 --window-size 720x1280 "
                                                "--render-scale 0.5 --report '" +
                                                    report + "'"));
    ASSERT_EQ(status, 0) << Err();
    Image img = Load(dir_ / "scaled.png");
    ASSERT_TRUE(img.Loaded());
    EXPECT_EQ(img.width, 720);
    EXPECT_EQ(img.height, 1280);
    ExpectPicture(img);
    std::ifstream in(report);
    auto j = nlohmann::ordered_json::parse(in, nullptr, false);
    EXPECT_EQ(j["frameTimes"]["perFrame"]["pixels"]["max"], 360 * 640);
    EXPECT_EQ(j["render"]["renderScale"], 0.5);
}

// The report says what the automatic scale judged frames by: without vsync the whole frame (the
// swap is work there); a fixed scale has nothing to judge.
TEST_F(WindowRun, TheReportNamesWhatTheAutomaticScaleMeasures) {
    const struct {
        const char* args;
        const char* measure;  // nullptr: no such field
    } cases[] = {
        {"--render-scale auto --vsync off", "whole frame"},
        {"--render-scale 0.5 --vsync off", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string report = (dir_ / "m.json").string();
        const int status = Shell("SDL_VIDEODRIVER=offscreen " + Bin() +
                                 " --scene RenderDemo --frames 90 --data-dir '" +
                                 (dir_ / "data").string() + "' --report '" + report + "' " +
                                 c.args);
        ASSERT_EQ(status, 0) << Err();
        std::ifstream in(report);
        auto j = nlohmann::ordered_json::parse(in, nullptr, false);
        ASSERT_FALSE(j.is_discarded());
        if (c.measure)
            EXPECT_EQ(j["render"]["autoScaleMeasure"], c.measure);
        else
            EXPECT_FALSE(j["render"].contains("autoScaleMeasure"));
        if (!c.measure) {
            EXPECT_FALSE(j["render"].contains("scaleSteps"));
            continue;
        }
        // How many steps it takes depends on this machine's speed; what they say does not: in
        // frame order, one a change, and the last is where the run ended.
        const auto& steps = j["render"]["scaleSteps"];
        ASSERT_TRUE(steps.is_array()) << j["render"].dump();
        EXPECT_EQ(steps.size(), j["render"]["scaleChanges"].get<std::size_t>());
        for (std::size_t i = 1; i < steps.size(); ++i)
            EXPECT_GT(steps[i]["afterFrame"].get<int>(), steps[i - 1]["afterFrame"].get<int>());
        if (!steps.empty()) {
            EXPECT_EQ(steps.back()["quality"], j["render"]["quality"]);
            EXPECT_EQ(steps.back()["scale"], j["render"]["renderScale"]);
        }
    }
}

TEST_F(WindowRun, TheQualityIsRememberedButNotFromABenchmark) {
    auto quality = [&](const std::string& more) {
        const std::string report = (dir_ / "q.json").string();
        const int status = Shell("SDL_VIDEODRIVER=offscreen " + Bin() +
                                 " --scene RenderDemo --frames 2 --data-dir '" +
                                 (dir_ / "data").string() + "' --report '" + report + "' " + more);
        EXPECT_EQ(status, 0) << Err();
        std::ifstream in(report);
        auto j = nlohmann::ordered_json::parse(in, nullptr, false);
        return j.is_discarded() ? std::string("?") : j["render"]["quality"].get<std::string>();
    };
    EXPECT_EQ(quality(""), "high");
    EXPECT_EQ(quality("--quality low"), "low");
    EXPECT_EQ(quality(""), "low");
    EXPECT_EQ(quality("--benchmark --quality medium"), "medium");
    EXPECT_EQ(quality(""), "low");
}

TEST_F(WindowRun, AScreenshotThatCannotBeWrittenFailsTheRun) {
    const int status =
        Shell("SDL_VIDEODRIVER=offscreen " + Bin() + Args("missing-dir/x.png", "--frames 2"));
    EXPECT_NE(status, 0);
    EXPECT_NE(Err().find("--screenshot"), std::string::npos) << Err();
}

// The on-screen stick is dragged with the real mouse of an X server: the handle must follow.
TEST_F(WindowRun, XdotoolDragsTheJoystick) {
    if (!HaveTool("xvfb-run") || !HaveTool("xdotool")) SKIP_UNLESS_CI("no xvfb-run or xdotool");
    // RenderDemo's stick: a 240-pixel base 48 pixels from the bottom-left corner, so its centre
    // is at (168, 720 - 168) from the top left; the handle is 96 pixels across.
    const int cx = 168, cy = 720 - 168, dx = 80;
    std::ostringstream script;
    script << "unset SDL_VIDEODRIVER\n"
           << "xvfb-run -a -s '-screen 0 1280x720x24' sh -c \"" << Bin()
           << Args("drag.png", "--frames 240") << " & pid=\\$!; "
           << "wid=\\$(xdotool search --sync --name 'Ball Arena' | head -n 1); "
           << "xdotool mousemove --window \\$wid " << cx << " " << cy << " mousedown 1 "
           << "mousemove --window \\$wid " << cx + dx / 2 << " " << cy << " "
           << "mousemove --window \\$wid " << cx + dx << " " << cy << "; "
           << "wait \\$pid\"\n";
    ASSERT_EQ(Shell(script.str()), 0) << Err();
    Image drag = Load(dir_ / "drag.png");
    ASSERT_TRUE(drag.Loaded());
    ExpectPicture(drag);

    ASSERT_EQ(Shell("SDL_VIDEODRIVER=offscreen " + Bin() + Args("still.png", "--frames 5")), 0)
        << Err();
    Image still = Load(dir_ / "still.png");
    ASSERT_TRUE(still.Loaded());
    // At rest the handle covers the centre; dragged, it sits dx to the right.
    EXPECT_GT(still.Brightness(cx, cy), still.Brightness(cx + dx, cy) + 60);
    EXPECT_GT(drag.Brightness(cx + dx, cy), drag.Brightness(cx, cy) + 60);
}

// Hiding and showing the real X window reaches the engine as window events (logged by the
// window as it raises them, on the debug log, which --debug-log puts on the console).
TEST_F(WindowRun, HidingAndShowingTheWindowAreEngineEvents) {
    if (!HaveTool("xvfb-run") || !HaveTool("xdotool")) SKIP_UNLESS_CI("no xvfb-run or xdotool");
    std::ostringstream script;
    script << "unset SDL_VIDEODRIVER\n"
           << "xvfb-run -a -s '-screen 0 1280x720x24' sh -c \"" << Bin()
           << Args("events.png", "--frames 180 --debug-log") << " & pid=\\$!; "
           << "wid=\\$(xdotool search --sync --name 'Ball Arena' | head -n 1); "
           << "sleep 0.5; xdotool windowunmap --sync \\$wid; sleep 0.5; xdotool windowmap --sync "
              "\\$wid; "
           << "wait \\$pid\"\n";
    ASSERT_EQ(Shell(script.str()), 0) << Err();
    const std::string log = Out() + Err();
    const auto hidden = log.find("window: hidden");
    ASSERT_NE(hidden, std::string::npos) << log;
    EXPECT_NE(log.find("window: shown", hidden), std::string::npos) << log;
}

// A pad through SDL's whole path: the script's pad lines go to a virtual SDL pad, which SDL's
// game-controller layer maps as a real one and whose presses arrive as controller events. Its A
// starts the match, its stick runs the player's fighter, Start pauses, B resumes and pauses again,
// and the d-pad walks the pause panel's focus down to RESTART.
TEST_F(WindowRun, AVirtualPadStartsMovesPausesAndWalksTheFocus) {
    if (!HaveTool("xvfb-run") || !HaveTool("xdotool")) SKIP_UNLESS_CI("no xvfb-run or xdotool");
    const fs::path report = dir_ / "r.json", script = dir_ / "pad.txt";
    std::ofstream(script) << "0.3 pad A            # TAP TO START is the primary button\n"
                             "3.6 pad stick 1 0\n"
                             "5.0 pad stick release\n"
                             "5.3 pad Start        # pauses\n"
                             "5.7 pad B            # RESUME is the panel's cancel button\n"
                             "6.1 pad B            # pauses again\n"
                             "6.5 pad DPadDown     # the first shows the focus, on RESUME\n"
                             "6.9 pad DPadDown\n";
    const std::string out = (dir_ / "out").string();
    std::ostringstream run;
    run << "unset SDL_VIDEODRIVER\n"
        << "xvfb-run -a -s '-screen 0 1280x720x24' sh -c \"" << Bin()
        << Args("pad.png", "--scene Level --window 640x360 --debug-log --input-script '" +
                               script.string() + "' --report '" + report.string() + "'")
        << " & pid=\\$!; "
        << "n=0; until grep -q 'ui: focus on RestartButton' '" << out
        << "' || [ \\$n -ge 300 ]; do sleep 0.2; n=\\$((n + 1)); done; "
        << "kill -INT \\$pid; wait \\$pid\"\n";
    ASSERT_EQ(Shell(run.str()), 0) << Err();
    const std::string log = Out() + Err();
    EXPECT_NE(log.find("pad lines go through a virtual SDL pad"), std::string::npos) << log;
    EXPECT_NE(log.find("Input: gamepad connected"), std::string::npos) << log;
    std::size_t at = 0;
    for (const char* line : {"pause: game time stopped", "pause: resumed",
                             "pause: game time stopped", "ui: focus on ResumeButton",
                             "ui: focus on RestartButton"}) {
        at = log.find(line, at);
        ASSERT_NE(at, std::string::npos) << "missing, or out of order: " << line << "\n" << log;
        ++at;
    }
    std::ifstream in(report);
    const nlohmann::json r = nlohmann::json::parse(in, nullptr, false);
    ASSERT_FALSE(r.is_discarded());
    EXPECT_EQ(r["inputScript"]["failed"], 0);
    const nlohmann::json& m = r["match"];
    EXPECT_EQ(m["isStart"], true) << "pad A started the match";
    EXPECT_EQ(m["paused"], true);
    // The player's fighter starts at (0, -4) and ran right (+x on the screen) for over a second.
    const nlohmann::json& p = m["roster"][0]["position"];
    EXPECT_GT(p[0].get<double>(), 2.0) << p.dump();
    ExpectPicture(Load(dir_ / "pad.png"));
}

// Minimised by a window manager (Xvfb alone has none; openbox marks a minimised window hidden, as
// SDL reads it, where the smallest managers only unmap its frame), the game runs no frame and sleeps; back,
// it draws again. The log's frame counts say no frame ran in between; the CPU ticks the process
// took while minimised are printed for the record.
TEST_F(WindowRun, AMinimisedWindowRunsNoFrameAndSleeps) {
    if (!HaveTool("xvfb-run") || !HaveTool("xdotool") || !HaveTool("openbox"))
        SKIP_UNLESS_CI("no xvfb-run, xdotool or openbox");
    const fs::path report = dir_ / "r.json";
    const std::string out = (dir_ / "out").string();
    // Each wait gives up after 30 s, so a window manager that does not minimise fails the test
    // rather than hanging it.
    auto until = [&](const std::string& line) {
        return "n=0; until grep -q '" + line + "' '" + out +
               "' || [ \\$n -ge 300 ]; do sleep 0.1; n=\\$((n + 1)); done; ";
    };
    const std::string ticks = "\\$(awk '{print \\$14 + \\$15}' /proc/\\$pid/stat)";
    std::ostringstream run;
    run << "unset SDL_VIDEODRIVER\n"
        // The game starts once openbox manages the screen: a window mapped before that would
        // be nobody's to minimise.
        << "xvfb-run -a -s '-screen 0 1280x720x24' sh -c \"openbox --sm-disable --startup 'touch "
        << (dir_ / "wm-ready").string() << "' & wm=\\$!; n=0; until [ -e '"
        << (dir_ / "wm-ready").string()
        << "' ] || [ \\$n -ge 300 ]; do sleep 0.1; n=\\$((n + 1)); done; "
        << Bin() << Args("restored.png", "--window 640x360 --debug-log --report '" +
                                             report.string() + "'")
        << " & pid=\\$!; "
        << "wid=\\$(xdotool search --sync --name 'Ball Arena' | head -n 1); sleep 1; "
        << "xdotool windowminimize --sync \\$wid; " << until("asleep after frame")
        << "t0=" << ticks << "; sleep 3; t1=" << ticks << "; "
        << "echo cpu-ticks \\$((t1 - t0)) in 3 s, \\$(getconf CLK_TCK) a second; "
        << "xdotool windowmap --sync \\$wid; xdotool windowactivate \\$wid 2>/dev/null || true; "
        << until("awake after frame") << "sleep 1; kill -INT \\$pid; wait \\$pid; st=\\$?; "
        << "kill \\$wm; exit \\$st\"\n";
    ASSERT_EQ(Shell(run.str()), 0) << Err();
    const std::string log = Out() + Err();
    const auto asleep = log.find("window: not visible, asleep after frame ");
    ASSERT_NE(asleep, std::string::npos) << log;
    const auto awake = log.find("window: visible, awake after frame ", asleep);
    ASSERT_NE(awake, std::string::npos) << log;
    EXPECT_NE(log.find("window: minimized"), std::string::npos)
        << "the window manager minimised it (not only unmapped)\n" << log;
    const long before = std::stol(log.substr(asleep + std::strlen("window: not visible, asleep after frame ")));
    const long after = std::stol(log.substr(awake + std::strlen("window: visible, awake after frame ")));
    EXPECT_EQ(before, after) << "no frame ran while minimised";
    std::ifstream in(report);
    const nlohmann::json r = nlohmann::json::parse(in, nullptr, false);
    ASSERT_FALSE(r.is_discarded());
    EXPECT_GT(r["frames"].get<long>(), after) << "restored, it draws again";
    ExpectPicture(Load(dir_ / "restored.png"));
    const auto cpu = log.find("cpu-ticks");
    if (cpu != std::string::npos) std::cout << log.substr(cpu, log.find('\n', cpu) - cpu) << "\n";
}

}  // namespace
