/*
 * Runs the application object through its life: Start with options, frames stepped by hand or by a
 * headless runner, then Finish with an exit code. Scenes are small JSON files written by the
 * fixture, and their Probe components append each hook call to one shared log, from which the
 * tests read the order of events. The active scene, report sections and overlay switch outlive a
 * single App, so the fixture resets them after each test. Refused starts, stop limits, the store,
 * the report and the screenshot are checked through results, files and captured errors.
 */
#include "engine/app/App.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../data/TestAssets.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/app/Report.h"
#include "engine/core/Core.h"
#include "engine/data/Registry.h"
#include "engine/data/SceneManager.h"
#include "engine/render/DebugOverlay.h"
#include "engine/store/Store.h"

using namespace engine;
using testing_assets::TestAssets;

namespace {

// Shared by the probes and by the hooks that tests install, so their entries interleave in call
// order. Tests clear it after Start when the create entries would be in the way.
std::vector<std::string> gLog;

// Records its hooks; on its first frame it can destroy another object, draw a debug line and
// ask for another scene.
struct Probe : Component {
    std::string label;
    Ref<SceneObject> victim;
    std::string loadScene;
    void OnCreate() override { gLog.push_back(label + ".create"); }
    void OnFrame() override {
        gLog.push_back(label + ".frame");
        // Destruction is put off to the end of the frame: the victim still gets its own frame and
        // overlay calls after this.
        if (victim) Destroy(victim.Get());
        if (!loadScene.empty()) {
            // Drawn without a duration, so it must last until the overlay of this frame and be
            // gone afterwards.
            DebugLines::Draw(Vector3(0, 0, 0), Vector3(1, 0, 0));
            // Only a request; the running scene finishes its frame before it is replaced.
            SceneManager::LoadScene(loadScene);
            // Emptied so that the request is made once, not again on later frames.
            loadScene.clear();
        }
    }
    void OnDrawOverlay() override { gLog.push_back(label + ".overlay"); }
    void OnDestroy() override { gLog.push_back(label + ".destroy"); }
};

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The registry outlives the fixture, which is built anew for each test, so registration
        // must happen once per process.
        static bool registered = false;
        if (!registered) {
            Registry::Instance()
                .Component<Probe>("Probe")
                .Field("label", &Probe::label)
                .Field("victim", &Probe::victim)
                .Field("loadScene", &Probe::loadScene);
            registered = true;
        }
        gLog.clear();
        // A names B as its victim although B comes later in the list, so references are resolved
        // by object name once both objects exist.
        assets.Scene("First", R"({"objects": [
            {"name": "A", "components": [{"type": "Probe", "label": "a", "victim": "B", "loadScene": "Second"}]},
            {"name": "B", "components": [{"type": "Probe", "label": "b"}]}]})");
        assets.Scene(
            "Second",
            R"({"objects": [{"name": "C", "components": [{"type": "Probe", "label": "c"}]}]})");
        // The label is a number where the field is a string, so reading this scene fails at that
        // field.
        assets.Scene("Broken", R"({"objects": [{"components": [{"type": "Probe", "label": 1}]}]})");
        dataDir = (assets.Root() / "data").string();
    }
    void TearDown() override {
        // Runs before the fixture's members go, so the scene is gone while its assets folder
        // object still exists.
        SceneManager::Unload();
        Report::ClearSections();
        DebugOverlay::SetEnabled(false);
    }
    // A valid headless starting point without any limit; tests copy it and change the one option
    // they are about.
    AppOptions Options(const std::string& scene) const {
        AppOptions o;
        o.headless = true;
        o.scene = scene;
        o.assets = assets.Root().string();
        o.dataDir = dataDir;
        return o;
    }
    TestAssets assets;
    std::string dataDir;
};

// One frame holds everything at once: input, updates, rendering, overlay, a destruction and a
// scene change. A exists to trigger them, B to be destroyed.
TEST_F(AppTest, FrameOrder) {
    App app(Options("First"));
    ASSERT_EQ(app.Start(), StartResult::Ok);
    EXPECT_EQ(gLog, (std::vector<std::string>{"a.create", "b.create"}));
    gLog.clear();
    // Switched on after Start; with the overlay off, the three overlay entries below would be
    // missing.
    DebugOverlay::SetEnabled(true);
    // Counted inside the overlay hook, because the line has been dropped by the time Frame
    // returns.
    std::size_t linesWhenDrawn = 0;
    app.Hooks().input = [] { gLog.push_back("input"); };
    app.Hooks().render = [](Scene&) { gLog.push_back("render"); };
    app.Hooks().renderOverlay = [&](Scene&) {
        gLog.push_back("renderOverlay");
        linesWhenDrawn = DebugLines::Lines().size();
    };
    app.Frame(1.0f / 60.0f);
    std::vector<std::string> expected{
        "input",     "a.frame",  "b.frame", "render", "a.overlay", "b.overlay", "renderOverlay",
        "b.destroy",              // the frame's destructions,
        "a.destroy", "c.create",  // then the scene change: old scene gone, new one created
    };
    // The whole list is compared, so a missing, extra or moved call fails. B must go before A: its
    // destruction was asked for in the frame, A's comes from the scene change.
    EXPECT_EQ(gLog, expected);
    EXPECT_EQ(linesWhenDrawn, 1u);
    EXPECT_TRUE(DebugLines::Lines().empty()) << "a line of no duration lasts one frame";
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Second");
    EXPECT_EQ(app.FramesRun(), 1u);
    EXPECT_EQ(app.Finish(0), 0);
}

TEST_F(AppTest, OverlayOffSkipsTheOverlayPass) {
    App app(Options("Second"));
    ASSERT_EQ(app.Start(), StartResult::Ok);
    // Drops "c.create", leaving just what the frame itself logs.
    gLog.clear();
    app.Frame(1.0f / 60.0f);
    EXPECT_EQ(gLog, std::vector<std::string>{"c.frame"});
    app.Finish(0);
}

// Either limit can end a run, and the one reached first wins.
TEST_F(AppTest, StopsAtTheFrameOrTimeLimit) {
    const struct {
        const char* what;
        std::optional<std::uint64_t> frames;
        std::optional<double> seconds;
        float frameTime;
        // With 0.25 s and frames of 0.1 s, two frames give 0.2 s, so a third is run. The ten-frame
        // case needs a small tolerance: taken strictly, the rounded sum would call for an eleventh
        // frame.
        std::uint64_t expected;
    } cases[] = {
        {"frames", 5, {}, 1.0f / 60.0f, 5},
        {"no frames", 0, {}, 1.0f / 60.0f, 0},
        {"seconds", {}, 1.0, 0.1f, 10},  // 0.1f ten times falls a hair short of 1.0
        {"seconds at 1/60", {}, 2.0, 1.0f / 60.0f, 120},
        {"seconds, uneven", {}, 0.25, 0.1f, 3},
        {"frames first", 3, 100.0, 0.1f, 3},
        {"seconds first", 100, 0.5, 0.1f, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AppOptions o = Options("Second");
        o.frames = c.frames;
        o.seconds = c.seconds;
        o.frameTime = c.frameTime;
        App app(o);
        ASSERT_EQ(app.Start(), StartResult::Ok);
        HeadlessRunner runner(o.frameTime);
        EXPECT_EQ(app.Run(runner), 0);
        EXPECT_EQ(app.FramesRun(), c.expected);
        EXPECT_EQ(app.Finish(0), 0);
    }
}

// Marking the end starts a countdown in game time; the frame limit of 40 still applies and ends
// the cases without a countdown.
TEST_F(AppTest, StopsAWhileAfterTheGameSaysItHasEnded) {
    const struct {
        const char* what;
        std::optional<double> stopAfterEnd;
        // Compared with the number of frames already run, so 10 means the eleventh frame, at 1.0
        // s. Half a second more is 1.5 s, or 15 frames; a delay of zero still completes the
        // eleventh.
        std::uint64_t endAtFrame;  // MarkEnded in this frame (and again later), as the game does
        std::uint64_t expected;
    } cases[] = {
        {"half a second later", 0.5, 10, 15},
        {"at the end of the frame that saw it", 0.0, 10, 11},
        {"not asked to stop", {}, 10, 40},
        {"no end", 0.5, 1000, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AppOptions o = Options("Second");
        o.frames = 40;
        o.frameTime = 0.1f;
        o.stopAfterEnd = c.stopAfterEnd;
        App app(o);
        ASSERT_EQ(app.Start(), StartResult::Ok);
        while (!app.Done()) {
            // A second end does not push the stop back.
            if (app.FramesRun() == c.endAtFrame || app.FramesRun() == c.endAtFrame + 3)
                app.MarkEnded();
            app.Frame(o.frameTime);
        }
        EXPECT_EQ(app.FramesRun(), c.expected);
        app.Finish(0);
    }
}

TEST_F(AppTest, RequestQuitEndsTheRun) {
    App app(Options("Second"));
    ASSERT_EQ(app.Start(), StartResult::Ok);
    EXPECT_FALSE(app.Done());  // no limit: runs until asked to stop
    app.RequestQuit();
    // Done turns true at once, without a further frame.
    EXPECT_TRUE(app.Done());
    app.Finish(0);
}

// Two kinds of refusal: BadOption when an option points at something absent, Failed when the scene
// is there but its data is wrong. The message names the option or the exact place in the file.
TEST_F(AppTest, StartRefusesWhatCannotRun) {
    {
        App app(Options("Nope"));
        std::string error;
        EXPECT_EQ(app.Start(&error), StartResult::BadOption);
        EXPECT_NE(error.find("--scene: no scene \"Nope\""), std::string::npos) << error;
    }
    {
        LogCapture log;
        App app(Options("Broken"));
        std::string error;
        EXPECT_EQ(app.Start(&error), StartResult::Failed);
        EXPECT_NE(error.find("scenes/Broken.json: objects[0].components[0].label"),
                  std::string::npos)
            << error;
        // A failed load leaves nothing behind: no active scene, and no probe whose OnCreate ran.
        EXPECT_EQ(SceneManager::Active(), nullptr);
        EXPECT_TRUE(gLog.empty());
    }
    {
        AppOptions o = Options("Second");
        o.assets = (assets.Root() / "missing").string();
        App app(o);
        std::string error;
        EXPECT_EQ(app.Start(&error), StartResult::BadOption);
        EXPECT_NE(error.find("does not exist (given by --assets)"), std::string::npos) << error;
    }
}

TEST_F(AppTest, AssetRootFromTheEnvironmentUnlessGiven) {
    TestAssets other;
    // This scene exists in the second folder alone, so the result of Start tells which folder was
    // used.
    other.Scene("Elsewhere", R"({"objects": []})");
    setenv("BALLARENA_ASSETS", other.Root().c_str(), 1);
    {
        AppOptions o = Options("Elsewhere");
        // An empty option is what makes the App turn to the environment variable.
        o.assets.clear();
        App app(o);
        EXPECT_EQ(app.Start(), StartResult::Ok);
        app.Finish(0);
    }
    {
        App app(Options("Elsewhere"));  // --assets wins over the environment
        EXPECT_EQ(app.Start(), StartResult::BadOption);
    }
    // The environment belongs to the whole process, and later tests must not see this folder.
    unsetenv("BALLARENA_ASSETS");
}

TEST_F(AppTest, SeedMakesRandomNumbersRepeat) {
    std::uint32_t first[2];
    // Taken by reference, so each pass fills its own slot. Without seeding in Start, the second
    // pass would go on with the sequence and draw another number.
    for (std::uint32_t& draw : first) {
        AppOptions o = Options("Second");
        o.seed = 42;
        App app(o);
        ASSERT_EQ(app.Start(), StartResult::Ok);
        EXPECT_EQ(app.Seed(), 42u);
        draw = Random::Next();
        app.Finish(0);
    }
    EXPECT_EQ(first[0], first[1]);
}

TEST_F(AppTest, OpensTheStoreInTheDataDirectory) {
    App app(Options("Second"));
    ASSERT_EQ(app.Start(), StartResult::Ok);
    // Static access: code without a pointer to the App can ask for the directory.
    EXPECT_EQ(App::DataDir(), dataDir);
    EXPECT_TRUE(Store::SetString("k", "v"));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dataDir) / "store.sqlite3"));
    app.Finish(0);
    // Finish closes the store, so no store is current after the run.
    EXPECT_EQ(Store::Current(), nullptr);
}

TEST_F(AppTest, ReportAtExit) {
    AppOptions o = Options("Second");
    o.frames = 4;
    o.seed = 7;
    o.report = (assets.Root() / "report.json").string();
    App app(o);
    ASSERT_EQ(app.Start(), StartResult::Ok);
    // The callback reads the live scene, so Finish must write the report while that scene is still
    // loaded.
    Report::AddSection("probe", [](nlohmann::ordered_json& out) {
        out["labels"] = SceneManager::Active()->Find("C")->GetComponent<Probe>()->label;
    });
    HeadlessRunner runner(o.frameTime);
    ASSERT_EQ(app.Run(runner), 0);
    EXPECT_EQ(app.Finish(0), 0);

    std::ifstream in(o.report);
    // Parsing without exceptions: bad or missing content gives a discarded value, which the next
    // check turns into a test failure.
    auto report = nlohmann::ordered_json::parse(in, nullptr, false);
    ASSERT_FALSE(report.is_discarded());
    EXPECT_EQ(report["scene"], "Second");
    EXPECT_EQ(report["frames"], 4);
    EXPECT_NEAR(report["gameSeconds"].get<double>(), 4.0 / 60.0, 1e-6);
    EXPECT_NEAR(report["realSeconds"].get<double>(), 4.0 / 60.0, 1e-6);
    // Wall time depends on the machine, so only its sign is checked; game and real time follow the
    // fixed frame length, 4 / 60 s.
    EXPECT_GE(report["wallSeconds"].get<double>(), 0.0);
    EXPECT_EQ(report["objects"], 1);
    EXPECT_EQ(report["seed"], 7);
    EXPECT_EQ(report["runner"], "headless");
    EXPECT_EQ(report["probe"]["labels"], "c");
    // An ordered document keeps insertion order, so its last element is the one added last.
    EXPECT_EQ(report.back(), report["probe"]) << "sections come after the basics";
}

TEST_F(AppTest, UnwritableReportFailsTheRun) {
    AppOptions o = Options("Second");
    o.frames = 1;
    // The parent folder does not exist, so the file cannot be opened.
    o.report = (assets.Root() / "no-such-dir" / "report.json").string();
    App app(o);
    ASSERT_EQ(app.Start(), StartResult::Ok);
    HeadlessRunner runner(o.frameTime);
    app.Run(runner);
    // Installed after Run, so the single error counted below comes from Finish.
    LogCapture log;
    // The run itself succeeded with 0; the failed report alone turns the exit code into 1.
    EXPECT_EQ(app.Finish(0), 1);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("cannot write the report"), std::string::npos)
        << log.Errors()[0];
}

TEST_F(AppTest, UnwrittenScreenshotIsReported) {
    AppOptions o = Options("Second");
    o.screenshot = (assets.Root() / "shot.png").string();
    App app(o);
    ASSERT_EQ(app.Start(), StartResult::Ok);
    LogCapture log;
    // No frame was run, so no picture exists; Finish notices this and logs one error.
    app.Finish(0);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("--screenshot: nothing was written"), std::string::npos);
}

}  // namespace
