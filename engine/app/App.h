#pragma once

// One run of the game: set-up from the options, the frame, the stop conditions, and the end
// (report, store, scene). Runners (headless, window) call Frame until Done.
//
// One frame:
//   Input::BeginFrame; hooks.input (a window feeds its events, a script injects presses);
//   Scene::RunFrame(realDelta); SceneFade::Update(realDelta); hooks.render (the picture);
//   the debug-overlay pass (DebugOverlay::RunPass: F3 toggles, Scene::DrawOverlay when on);
//   hooks.renderOverlay (overlay and interface drawn); hooks.present (the picture shown);
//   DebugLines expire; Scene::EndFrame (destructions); the scene manager's pending load;
//   SceneFade::AfterLoad.
//
// Every frame is timed by stage (FrameStats): input (BeginFrame, hooks.input), update (RunFrame,
// the scene fade, and the end of the frame), render (hooks.render, the overlay pass,
// hooks.renderOverlay), present (hooks.present, and whatever time passes until the next frame
// starts, such as a runner's pacing).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/app/CommandLine.h"
#include "engine/app/FrameStats.h"

namespace engine {

class KeyValueStore;
class Runner;
class Scene;

struct FrameHooks {
    std::function<void()> input;
    std::function<void(Scene&)> render;
    std::function<void(Scene&)> renderOverlay;
    std::function<void()> present;
};

enum class StartResult {
    Ok,
    BadOption,  // --assets or --scene names nothing there: a usage error
    Failed,     // the first scene is a bad file (logged)
};

class App {
public:
    explicit App(AppOptions options);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Asset root (--assets, else $BALLARENA_ASSETS, else the compiled-in default), time, seed,
    // the store in the data directory, the first scene. `error` says why it did not start.
    StartResult Start(std::string* error = nullptr);
    // Start on a thread of its own, while the caller goes on with work that touches none of the
    // game's state (a window run starts SDL's video meanwhile); FinishStart waits for it and
    // gives Start's result. The store's and the scene's time then count as done alongside
    // (Startup::AddAhead) and the wait for them as the scene's. Where no thread can be had,
    // FinishStart runs Start itself.
    void BeginStart();
    StartResult FinishStart(std::string* error = nullptr);
    // Runs `runner` to the end and returns its exit status.
    int Run(Runner& runner);
    void Frame(float realDelta);
    // The frame or game-time limit is reached, a quit was asked for (RequestQuit, the game's
    // Application::Quit, SIGINT/SIGTERM), or there is no scene.
    bool Done() const;
    void RequestQuit() { quit_ = true; }
    // The game's outcome is settled (a match has ended): with --stop-after-end S the run stops
    // once S more seconds have passed on the real clock (the one --seconds counts). The first
    // call counts; later ones are ignored.
    void MarkEnded();
    // Writes the report when asked for, unloads the scene, closes the store. The exit status:
    // `runStatus`, or 1 when the report could not be written.
    int Finish(int runStatus);

    const AppOptions& Options() const { return options_; }
    FrameHooks& Hooks() { return hooks_; }
    std::uint64_t FramesRun() const { return frames_; }
    std::uint64_t Seed() const { return seed_; }
    // The runner that wrote the --screenshot file says so; otherwise the end of the run reports
    // that none was written.
    void SetScreenshotWritten() { screenshotWritten_ = true; }

    // The frame times of this run so far (the frame now running is added when the next starts).
    const FrameStats& Frames() const { return frameStats_; }
    // What the renderer drew in the frame now running (a window runner says, after drawing).
    void SetFrameDrawCounts(const FrameDrawCounts& counts) { pending_.draws = counts; }
    // Closes the timing of the last frame (Finish does it too); the report then holds every frame.
    void CloseFrameTiming();

    // The data directory of this run (saved progress, records); empty when there is none.
    static const std::string& DataDir();

private:
    AppOptions options_;
    FrameHooks hooks_;
    std::unique_ptr<KeyValueStore> store_;
    std::chrono::steady_clock::time_point started_;
    std::uint64_t frames_ = 0;
    std::uint64_t seed_ = 0;
    std::string runnerName_ = "none";
    bool quit_ = false;
    std::optional<double> endedAt_;  // the real clock when MarkEnded was first called
    bool screenshotWritten_ = false;
    FrameStats frameStats_;
    FrameRecord pending_;  // the frame running or last run, until the next one starts
    std::chrono::steady_clock::time_point pendingStart_, pendingEnd_;
    bool hasPending_ = false;
    struct Alongside;
    std::unique_ptr<Alongside> alongside_;  // a Start running on its own thread
    bool startAhead_ = false;               // Start's phases are counted as done alongside
};

}  // namespace engine
