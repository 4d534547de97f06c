// ballarena: the game, in a window or headless (tests, benchmarks, automation).

#include <algorithm>
#include <cstdlib>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/Batch.h"
#include "engine/app/App.h"
#include "engine/app/Autopilot.h"
#include "engine/app/Benchmark.h"
#include "engine/app/CommandLine.h"
#include "engine/app/EngineModules.h"
#include "engine/app/GlDriverPreload.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/app/InputDrivers.h"
#include "engine/app/InputScript.h"
#include "engine/app/RenderSnapshot.h"
#include "engine/app/Report.h"
#include "engine/app/Replay.h"
#include "engine/app/ReportSummary.h"
#include "engine/app/WindowRunner.h"
#include "engine/app/WindowSurface.h"
#include "engine/core/ForkSafety.h"
#include "engine/core/Log.h"
#include "engine/data/Registry.h"
#include "engine/data/SceneManager.h"
#include "engine/render/ImGuiLayer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Screen.h"
#include "engine/store/Store.h"

#if defined(BALLARENA_HAS_GAME) && __has_include("game/GameModule.h")
#include "app/MatchReport.h"
#include "app/PlayerAutopilot.h"
#include "game/GameModule.h"
#include "game/ui/Health.h"
#define BALLARENA_REGISTER_GAME 1
#endif

namespace {

int UsageError(const std::string& error) {
    std::cerr << "ballarena: " << error << "\n\n" << engine::Usage();
    return 2;
}

// The preset of a window run: the one asked for (then remembered for the next run, unless it is
// a benchmark's), else the one remembered, else high.
constexpr const char* kQualityKey = "window.quality";

engine::RenderQuality WindowQuality(const engine::AppOptions& o) {
    if (o.quality) {
        if (!o.benchmark) engine::Store::SetString(kQualityKey, engine::RenderQualityName(*o.quality));
        return *o.quality;
    }
    if (auto q = engine::ParseRenderQuality(engine::Store::GetString(kQualityKey, "high"))) return *q;
    return engine::RenderQuality::High;
}

std::string FloatText(float v) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, ec == std::errc() ? end : buf);
}

// Each match of a batch is this executable again, headless, with the options that shape a match.
int RunBatch(const engine::AppOptions& o) {
    app::BatchOptions b;
    b.firstSeed = o.seed.value_or(1);
    b.count = *o.batch;
    b.jobs = o.jobs;
    b.out = o.out.empty() ? "batch" : o.out;
    auto pass = [&b](const char* name, const std::string& value) {
        b.matchArgs.push_back(name);
        b.matchArgs.push_back(value);
    };
    if (o.scene != engine::kDefaultScene) pass("--scene", o.scene);
    if (!o.assets.empty()) pass("--assets", o.assets);
    if (!o.inputScript.empty()) pass("--input-script", o.inputScript);
    if (o.autopilot || o.inputScript.empty()) b.matchArgs.push_back("--autopilot");
    pass("--frame-time", FloatText(o.frameTime));
    if (o.frames) pass("--frames", std::to_string(*o.frames));
    if (o.seconds) pass("--seconds", std::to_string(*o.seconds));
    // A match stops once it has ended and its last coins have counted (a coin counts 1.2 s after
    // it drops); one that never ends stops after three minutes of game time.
    pass("--stop-after-end", FloatText(static_cast<float>(o.stopAfterEnd.value_or(3.0))));
    if (!o.frames && !o.seconds) pass("--seconds", "180");
    std::error_code ec;
    std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec || self.empty()) {
        std::cerr << "ballarena: --batch: cannot find this executable to run the matches\n";
        return 1;
    }
    return app::RunBatch(b, self);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "--merge") {
        if (argc < 4) return UsageError("--merge needs OUT and at least one batch directory");
        return app::MergeBatches(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    }
    engine::CommandLine cl = engine::ParseCommandLine(argc, argv);
    if (!cl.error.empty()) return UsageError(cl.error);
    if (cl.help) {
        std::cout << engine::Usage();
        return 0;
    }
    if (cl.options.benchmark) {
#ifdef BALLARENA_REGISTER_GAME
        // The seed was chosen for the default level's fight; elsewhere the engine's default.
        engine::ApplyBenchmarkDefaults(cl.options, cl.options.scene == engine::kDefaultScene
                                                       ? app::kBenchmarkFightSeed
                                                       : engine::kBenchmarkSeed);
#else
        engine::ApplyBenchmarkDefaults(cl.options);
#endif
        // Players compare devices with it: a machine without a display still gets its figures.
        if (!cl.options.headless && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
            !std::getenv("SDL_VIDEODRIVER"))
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
    }
    if (cl.options.batch) return RunBatch(cl.options);
    // A window's GL driver loads, and its fonts are rasterised, while the store and the scene
    // load and SDL's video starts.
    const bool windowRun = !cl.options.headless && cl.options.summary.empty() &&
                           (cl.options.replay.empty() || cl.options.watch);
    if (windowRun) {
        const char* display = std::getenv("DISPLAY");
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        const bool glx = !cl.options.offscreen && display && *display &&
                         (!driver || !*driver || std::strstr(driver, "x11"));
        engine::GlDriverPreload::Start(glx);
        engine::ImGuiLayer::PrepareFonts();
    }
    // Whatever way main returns, the threads started above are done before exit runs the
    // static destructors (the driver's among them, registered on the preload's thread).
    struct JoinStartThreads {
        ~JoinStartThreads() {
            engine::GlDriverPreload::Finish();
            engine::ImGuiLayer::DropPreparedFonts();
        }
    } joinStartThreads;
    if (!cl.options.summary.empty()) {
        std::string summary, why;
        switch (engine::SummarizeReportFile(cl.options.summary, summary, &why)) {
            case engine::SummaryResult::Ok:
                break;
            case engine::SummaryResult::Unreadable:  // like a bad path on the command line
                std::cerr << "ballarena: --summary: " << why << "\n";
                return 2;
            case engine::SummaryResult::NotAReport:
                std::cerr << "ballarena: --summary: " << why << "\n";
                return 1;
        }
        std::cout << summary;
        return 0;
    }
    // A recording gives the run its seed, scene, bot and script; a bad file is a bad command line.
    std::unique_ptr<engine::Recording> recording;
    if (!cl.options.replay.empty()) {
        recording = std::make_unique<engine::Recording>();
        std::string why;
        if (!engine::LoadRecording(cl.options.replay, *recording, &why)) {
            std::cerr << "ballarena: --replay " << why << "\n";
            return 2;
        }
        cl.options.seed = recording->seed;
        cl.options.scene = recording->scene;
        cl.options.autopilot = recording->autopilot;
        cl.options.frameTime = recording->frameTime;
    }
    // The whole script is checked before anything runs: a bad line is a bad command line.
    std::unique_ptr<engine::InputScript> script;
    std::vector<std::string> scriptLines;  // kept in a recording
    if (!cl.options.inputScript.empty()) {
        script = std::make_unique<engine::InputScript>();
        std::string why;
        if (!engine::InputScript::Load(cl.options.inputScript, *script, &why)) {
            std::cerr << "ballarena: --input-script " << why << "\n";
            return 2;
        }
        std::ifstream in(cl.options.inputScript, std::ios::binary);
        for (std::string line; std::getline(in, line);) scriptLines.push_back(line);
    } else if (recording && !recording->script.empty()) {
        std::string text;
        for (const std::string& line : recording->script) text += line + "\n";
        script = std::make_unique<engine::InputScript>();
        std::string why;
        if (!engine::InputScript::Parse(text, *script, &why)) {
            std::cerr << "ballarena: --replay " << cl.options.replay
                      << ": its input script: " << why << "\n";
            return 2;
        }
    }

    engine::Registry& registry = engine::Registry::Instance();
    engine::RegisterEngine(registry);
#ifdef BALLARENA_REGISTER_GAME
    game::RegisterGame(registry);
    app::AddMatchReportSection();
    app::InstallPlayerAutopilot();
#endif

    engine::App app(cl.options);
    std::string error;
    engine::StartResult started;
    if (windowRun && !engine::kForkNeedsQuietThreads) {
        // SDL's video start touches none of the game's state: the store and the scene load on
        // a thread of their own meanwhile. A display that cannot be opened is said by the
        // window runner, which tries again, once the scene has loaded (or failed to).
        app.BeginStart();
        (void)engine::WindowSurface::StartVideo(cl.options.offscreen);
        started = app.FinishStart(&error);
    } else {
        started = app.Start(&error);
    }
    switch (started) {
        case engine::StartResult::Ok:
            break;
        case engine::StartResult::BadOption:
            // A recording of a scene this build lacks is a bad file, not a bad command line.
            if (recording && error.rfind("--scene: ", 0) == 0) {
                std::cerr << "ballarena: --replay " << cl.options.replay << ": its scene: "
                          << error.substr(9) << "\n";
                return 2;
            }
            return UsageError(error);
        case engine::StartResult::Failed:
            return 1;  // the scene loader said why on the error log
    }

    std::unique_ptr<engine::Runner> runner;
    engine::WindowRunner* windowRunner = nullptr;
    std::unique_ptr<engine::Recorder> recorder;
    std::unique_ptr<engine::ReplayFeed> watched;  // a recording played in a window
    if (recording && !cl.options.watch) {
        runner = std::make_unique<engine::ReplayRunner>(*recording);
    } else if (!cl.options.headless) {
        const engine::AppOptions& o = cl.options;
        engine::WindowRunOptions window;
        window.screenshot = o.screenshot;
        window.window.offscreen = o.offscreen;
        window.request.width = o.windowWidth;
        window.request.height = o.windowHeight;
        window.request.fullscreen = o.fullscreen;
        // A benchmark's window is the same on every run; it leaves none to remember either.
        if (o.benchmark) window.remember = false;
        window.window.vsync = o.vsync.value_or(true);
        window.maxFps = o.maxFps.value_or(0);
        window.render.quality = WindowQuality(o);
        window.render.scale = o.renderScale.value_or(1.0f);
        window.autoScale = o.autoScale;
        // Every device plays the same frames of the same fight; only their cost differs.
        if (o.benchmark) window.fixedFrameTime = o.frameTime;
        if (recording) {
            // The recording's pace and screen: the window takes its size in points, and nothing
            // of this window is remembered for the next run.
            watched = std::make_unique<engine::ReplayFeed>(*recording);
            watched->Begin();
            window.source = watched.get();
            window.runnerName = "window-replay";
            window.remember = false;
            window.window.vsync = false;
            window.request.width = engine::PixelsToPoints(recording->screenWidth, recording->pixelScale);
            window.request.height =
                engine::PixelsToPoints(recording->screenHeight, recording->pixelScale);
        }
        if (!o.record.empty()) {
            engine::Recording header;
            header.seed = app.Seed();
            header.scene = o.scene;
            header.autopilot = o.autopilot;
            header.frameTime = o.frameTime;
            header.script = scriptLines;
            recorder = std::make_unique<engine::Recorder>(o.record, std::move(header));
            std::string why;
            if (!recorder->Open(&why)) {
                engine::Log::Error("--record: " + why);
                return app.Finish(1);
            }
            window.observer = recorder.get();
        }
        window.script = script.get();
        auto w = std::make_unique<engine::WindowRunner>(window);
        windowRunner = w.get();
        runner = std::move(w);
        engine::Report::AddSection("render", [windowRunner, window](nlohmann::ordered_json& out) {
            const engine::RenderSettings& end = windowRunner->FinalRender();
            out["glRenderer"] = windowRunner->GlRenderer();
            out["window"] = {windowRunner->WindowWidth(), windowRunner->WindowHeight()};
            out["vsync"] = window.window.vsync;
            out["maxFps"] = window.maxFps;
            out["quality"] = engine::RenderQualityName(end.quality);
            out["renderScale"] = end.scale;
            out["autoScale"] = window.autoScale;
            out["scaleChanges"] = windowRunner->ScaleChanges();
            if (window.autoScale) {
                out["autoScaleMeasure"] = windowRunner->AutoScaleMeasure();
                nlohmann::ordered_json steps = nlohmann::ordered_json::array();
                for (const engine::WindowRunner::ScaleStep& s : windowRunner->ScaleSteps())
                    steps.push_back({{"afterFrame", s.afterFrame},
                                     {"quality", engine::RenderQualityName(s.to.quality)},
                                     {"scale", s.to.scale}});
                out["scaleSteps"] = std::move(steps);
            }
        });
    } else {
        if (!cl.options.frames && !cl.options.seconds)
            std::cerr << "ballarena: headless with neither --frames nor --seconds: running until "
                         "interrupted (Ctrl+C ends the run and still writes its report)\n";
        runner = std::make_unique<engine::HeadlessRunner>(cl.options.frameTime);
        // Nothing is drawn before the end, and without a screenshot not even then: particles
        // keep their counts and lifetimes, which steer the scene, and skip their motion; the
        // health bars, which only the picture shows, stay where they are.
        if (cl.options.screenshot.empty()) {
            engine::ParticleSystem::SetMotionSimulated(false);
#ifdef BALLARENA_REGISTER_GAME
            game::Health::SetTracking(false);
#endif
        }
    }
    std::unique_ptr<engine::Autopilot> autopilot;
    if (cl.options.autopilot) autopilot = std::make_unique<engine::Autopilot>(app.Seed());
    // Only the headless runner knows a frame's length before the frame runs.
    const bool fixedFrames = std::string(runner->Name()) == "headless";
    engine::InstallInputDrivers(app, script.get(), autopilot.get(),
                                fixedFrames ? cl.options.frameTime : 0.0f);
#ifdef BALLARENA_REGISTER_GAME
    app::WatchMatchEnd(app);
#endif
    int status = app.Run(*runner);
    // The last frame ends with the run: what follows (a headless screenshot starting a GL
    // driver, closing a recording) is not a frame's wait and must not count as one.
    app.CloseFrameTiming();
    if (cl.options.benchmark) {
        const nlohmann::ordered_json figures = app.Frames().ToJson();
        engine::BenchmarkFacts facts;
        facts.runner = runner->Name();
        if (windowRunner) {
            const engine::RenderSettings& end = windowRunner->FinalRender();
            facts.width = windowRunner->WindowWidth();
            facts.height = windowRunner->WindowHeight();
            char render[96];
            std::snprintf(render, sizeof render, "%s%s scale %.2f",
                          cl.options.autoScale ? "auto, ended at " : "",
                          engine::RenderQualityName(end.quality), end.scale);
            facts.render = render;
            facts.gl = windowRunner->GlRenderer();
        }
#ifdef BALLARENA_REGISTER_GAME
        facts.played = app::DescribeFight();
#endif
        std::cout << engine::FormatFrameFigures(figures)
                  << engine::BenchmarkResultLine(figures, facts) << "\n";
    }
    if (recorder) {
        std::string why;
        if (!recorder->Close(&why)) {
            engine::Log::Error("--record: " + why);
            if (status == 0) status = 1;
        }
    }
    // Headless runs draw nothing while they run; the picture of the final state is drawn once,
    // on SDL's offscreen driver, so a machine without a display still gets its screenshot.
    if (!windowRunner && !cl.options.screenshot.empty()) {
        if (cl.options.offscreen) (void)engine::WindowSurface::StartVideo(true);
        if (engine::Scene* scene = engine::SceneManager::Active()) {
            std::string why;
            if (engine::RenderSnapshot(*scene, cl.options.screenshot, engine::Screen::Width(),
                                       engine::Screen::Height(), &why)) {
                app.SetScreenshotWritten();
            } else {
                engine::Log::Error("--screenshot: " + why);
                if (status == 0) status = 1;
            }
        }
    }
    return app.Finish(status);
}
