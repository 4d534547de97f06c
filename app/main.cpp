// ballarena: the game, in a window or headless (tests, benchmarks, automation).

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "engine/app/App.h"
#include "engine/app/Autopilot.h"
#include "engine/app/Benchmark.h"
#include "engine/app/CommandLine.h"
#include "engine/app/EngineModules.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/app/InputDrivers.h"
#include "engine/app/InputScript.h"
#include "engine/app/RenderSnapshot.h"
#include "engine/app/Report.h"
#include "engine/app/ReportSummary.h"
#include "engine/app/WindowRunner.h"
#include "engine/core/Log.h"
#include "engine/data/Registry.h"
#include "engine/data/SceneManager.h"
#include "engine/render/Screen.h"
#include "engine/store/Store.h"

#if defined(BALLARENA_HAS_GAME) && __has_include("game/GameModule.h")
#include "app/MatchReport.h"
#include "app/PlayerAutopilot.h"
#include "game/GameModule.h"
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

}  // namespace

int main(int argc, char** argv) {
    engine::CommandLine cl = engine::ParseCommandLine(argc, argv);
    if (!cl.error.empty()) return UsageError(cl.error);
    if (cl.help) {
        std::cout << engine::Usage();
        return 0;
    }
    if (cl.options.benchmark) {
        engine::ApplyBenchmarkDefaults(cl.options);
        // Players compare devices with it: a machine without a display still gets its figures.
        if (!cl.options.headless && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
            !std::getenv("SDL_VIDEODRIVER"))
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
    }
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
    // The whole script is checked before anything runs: a bad line is a bad command line.
    std::unique_ptr<engine::InputScript> script;
    if (!cl.options.inputScript.empty()) {
        script = std::make_unique<engine::InputScript>();
        std::string why;
        if (!engine::InputScript::Load(cl.options.inputScript, *script, &why)) {
            std::cerr << "ballarena: --input-script " << why << "\n";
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
    switch (app.Start(&error)) {
        case engine::StartResult::Ok:
            break;
        case engine::StartResult::BadOption:
            return UsageError(error);
        case engine::StartResult::Failed:
            return 1;  // the scene loader said why on the error log
    }

    std::unique_ptr<engine::Runner> runner;
    engine::WindowRunner* windowRunner = nullptr;
    if (!cl.options.headless) {
        const engine::AppOptions& o = cl.options;
        engine::WindowRunOptions window;
        window.screenshot = o.screenshot;
        window.window.width = o.windowWidth;
        window.window.height = o.windowHeight;
        window.window.vsync = o.vsync.value_or(true);
        window.maxFps = o.maxFps.value_or(0);
        window.render.quality = WindowQuality(o);
        window.render.scale = o.renderScale.value_or(1.0f);
        window.autoScale = o.autoScale;
        // Every device plays the same frames of the same fight; only their cost differs.
        if (o.benchmark) window.fixedFrameTime = o.frameTime;
        auto w = std::make_unique<engine::WindowRunner>(window);
        windowRunner = w.get();
        runner = std::move(w);
        engine::Report::AddSection("render", [windowRunner, window](nlohmann::ordered_json& out) {
            const engine::RenderSettings& end = windowRunner->FinalRender();
            out["glRenderer"] = windowRunner->GlRenderer();
            out["window"] = {window.window.width, window.window.height};
            out["vsync"] = window.window.vsync;
            out["maxFps"] = window.maxFps;
            out["quality"] = engine::RenderQualityName(end.quality);
            out["renderScale"] = end.scale;
            out["autoScale"] = window.autoScale;
            out["scaleChanges"] = windowRunner->ScaleChanges();
        });
    } else {
        runner = std::make_unique<engine::HeadlessRunner>(cl.options.frameTime);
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
    if (cl.options.benchmark) {
        app.CloseFrameTiming();
        const nlohmann::ordered_json figures = app.Frames().ToJson();
        engine::BenchmarkFacts facts;
        facts.runner = runner->Name();
        if (windowRunner) {
            const engine::RenderSettings& end = windowRunner->FinalRender();
            facts.width = cl.options.windowWidth;
            facts.height = cl.options.windowHeight;
            char render[96];
            std::snprintf(render, sizeof render, "%s%s scale %.2f",
                          cl.options.autoScale ? "auto, ended at " : "",
                          engine::RenderQualityName(end.quality), end.scale);
            facts.render = render;
            facts.gl = windowRunner->GlRenderer();
        }
        std::cout << engine::FormatFrameFigures(figures)
                  << engine::BenchmarkResultLine(figures, facts) << "\n";
    }
    // Headless runs draw nothing while they run; the picture of the final state is drawn once,
    // on SDL's offscreen driver, so a machine without a display still gets its screenshot.
    if (cl.options.headless && !cl.options.screenshot.empty()) {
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
