#include "engine/app/App.h"

#include <csignal>
#include <future>
#include <system_error>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cmath>
#include <random>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <nlohmann/json.hpp>

#include "engine/app/Report.h"
#include "engine/app/Runner.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Startup.h"
#include "engine/core/Time.h"
#include "engine/data/Assets.h"
#include "engine/data/SceneFade.h"
#include "engine/data/SceneManager.h"
#include "engine/input/Input.h"
#include "engine/render/DebugOverlay.h"
#include "engine/render/ProgramCache.h"
#include "engine/store/KeyValueStore.h"
#include "engine/store/Settings.h"
#include "engine/store/Store.h"

namespace engine {
namespace {

// Set by SIGINT/SIGTERM: the run ends after the current frame and still writes its report.
volatile std::sig_atomic_t gStopRequested = 0;

extern "C" void OnStopSignal(int) { gStopRequested = 1; }

std::string& DataDirStorage() {
    static std::string dir;
    return dir;
}

// Summed float frame times land a hair short of round limits (0.1 x 10 != 1.0).
constexpr double kLimitEpsilon = 1e-6;

}  // namespace

App::App(AppOptions options) : options_(std::move(options)) {}

struct App::Alongside {
    std::future<StartResult> result;
    std::string error;
};

App::~App() {
    if (alongside_ && alongside_->result.valid()) alongside_->result.wait();
    if (store_) Store::Use(nullptr);
}

const std::string& App::DataDir() { return DataDirStorage(); }

void App::BeginStart() {
    if (alongside_) return;
    alongside_ = std::make_unique<Alongside>();
    startAhead_ = true;
    try {
        alongside_->result =
            std::async(std::launch::async, [this] { return Start(&alongside_->error); });
    } catch (const std::system_error&) {
        startAhead_ = false;  // FinishStart runs it here
    }
}

StartResult App::FinishStart(std::string* error) {
    if (!alongside_ || !alongside_->result.valid()) {
        alongside_.reset();
        startAhead_ = false;
        return Start(error);
    }
    const auto begin = std::chrono::steady_clock::now();
    const StartResult result = alongside_->result.get();
    Startup::Add(StartupPhase::Scene,
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    if (error) *error = alongside_->error;
    alongside_.reset();
    startAhead_ = false;
    return result;
}

StartResult App::Start(std::string* error) {
    started_ = std::chrono::steady_clock::now();
    gStopRequested = 0;
    Log::SetConsole(LogChannel::Debug, options_.debugLog);
    Application::ResetQuit();
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);

    std::string assets = options_.assets;
    const char* source = "given by --assets";
    if (assets.empty()) {
        const char* env = std::getenv("BALLARENA_ASSETS");
        assets = env ? env : "";
        source =
            assets.empty() ? "the built-in default; pass --assets DIR" : "set by BALLARENA_ASSETS";
    }
    Assets::SetRoot(assets);  // empty: the compiled-in default
    std::error_code ec;
    if (!std::filesystem::is_directory(Assets::Root(), ec)) {
        if (error)
            *error = "the asset directory " + Assets::Root() + " does not exist (" + source + ")";
        return StartResult::BadOption;
    }
    if (std::string why = SceneManager::CheckSceneName(options_.scene); !why.empty()) {
        if (error) *error = "--scene: " + why;
        return StartResult::BadOption;
    }

    Time::Reset();
    seed_ = options_.seed ? *options_.seed
                          : (static_cast<std::uint64_t>(std::random_device{}()) << 32) ^
                                std::random_device{}();
    Random::SetSeed(seed_);

    // Without a store the game still runs; it only cannot remember (Store logs what fails).
    std::string dataDir =
        options_.dataDir.empty() ? KeyValueStore::DefaultDataDir() : options_.dataDir;
    DataDirStorage() = dataDir;
    if (dataDir.empty()) {
        Log::Error(
            "no data directory (neither XDG_DATA_HOME nor HOME is an absolute path): pass "
            "--data-dir DIR; "
            "progress will not be saved");
    } else {
        const auto t = std::chrono::steady_clock::now();
        store_ = KeyValueStore::Open(dataDir);
        Store::Use(store_.get());
        (startAhead_ ? Startup::AddAhead : Startup::Add)(
            StartupPhase::Store,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count());
    }
    Settings::Load(dataDir);

    Input::Reset();
    SceneFade::Reset();
    const auto t = std::chrono::steady_clock::now();
    if (!SceneManager::LoadNow(options_.scene, error)) return StartResult::Failed;  // logged
    (startAhead_ ? Startup::AddAhead : Startup::Add)(
        StartupPhase::Scene,
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count());
    return StartResult::Ok;
}

int App::Run(Runner& runner) {
    runnerName_ = runner.Name();
    return runner.Run(*this);
}

namespace {
float Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<float, std::milli>(d).count();
}

// Whole tenths of a millisecond and of a megabyte are all these figures can tell.
double Rounded(double v, double perUnit) { return std::round(v * perUnit) / perUnit; }

nlohmann::ordered_json StartupJson() {
    const StartupFigures& f = Startup::Figures();
    nlohmann::ordered_json j;
    j["toFirstFrameSeconds"] = Rounded(f.toFirstFrame, 1e4);
    for (int i = 0; i < kStartupPhaseCount; ++i)
        j[std::string(StartupPhaseName(static_cast<StartupPhase>(i))) + "Seconds"] =
            Rounded(f.seconds[static_cast<std::size_t>(i)], 1e4);
    // Only the phases some of whose work ran on another thread.
    nlohmann::ordered_json ahead = nlohmann::ordered_json::object();
    for (int i = 0; i < kStartupPhaseCount; ++i)
        if (f.aheadSeconds[static_cast<std::size_t>(i)] > 0)
            ahead[std::string(StartupPhaseName(static_cast<StartupPhase>(i))) + "Seconds"] =
                Rounded(f.aheadSeconds[static_cast<std::size_t>(i)], 1e4);
    j["ahead"] = ahead;
    j["residentMBAtFirstFrame"] = Rounded(f.residentMB, 10);
    j["peakMBAtFirstFrame"] = Rounded(f.peakMB, 10);
    j["residentAtFirstFrame"] = {{"anonMB", Rounded(f.anonMB, 10)},
                                 {"fileMB", Rounded(f.fileMB, 10)},
                                 {"shmemMB", Rounded(f.shmemMB, 10)}};
    // Where that memory came from: what each phase grew it by on the main thread.
    nlohmann::ordered_json growth;
    growth["beforeStart"] = Rounded(f.beforeStartMB, 10);
    for (int i = 0; i < kStartupPhaseCount; ++i)
        growth[StartupPhaseName(static_cast<StartupPhase>(i))] =
            Rounded(f.growthMB[static_cast<std::size_t>(i)], 10);
    j["residentGrowthMB"] = growth;
    // The GL programs of the windows opened so far: from binaries kept by an earlier run, or
    // compiled from source (the first start, or a driver that refused what was kept).
    const ProgramCache::Counts& programs = ProgramCache::Totals();
    j["programs"] = {{"fromBinaries", programs.loaded}, {"compiled", programs.compiled},
                     {"binariesRefused", programs.refused}, {"binariesWritten", programs.stored}};
    return j;
}
}  // namespace

void App::CloseFrameTiming() {
    if (!hasPending_) return;
    hasPending_ = false;
    const auto now = std::chrono::steady_clock::now();
    // Time between the end of the frame's work and the next frame: pacing, or the runner's own
    // work around the frame; both delay the picture, so both count as waiting.
    pending_.stageMs[static_cast<int>(FrameStage::Present)] += Ms(now - pendingEnd_);
    pending_.totalMs = Ms(now - pendingStart_);
    frameStats_.Add(pending_);
}

void App::Frame(float realDelta) {
    Scene* scene = SceneManager::Active();
    if (!scene) return;
    using Clock = std::chrono::steady_clock;
    CloseFrameTiming();
    const Clock::time_point t0 = Clock::now();
    pending_ = FrameRecord{};
    Input::BeginFrame();
    if (hooks_.input) hooks_.input();
    const Clock::time_point t1 = Clock::now();
    scene->RunFrame(realDelta);
    SceneFade::Update(realDelta);
    const Clock::time_point t2 = Clock::now();
    if (hooks_.render) hooks_.render(*scene);
    DebugOverlay::RunPass(*scene);
    if (hooks_.renderOverlay) hooks_.renderOverlay(*scene);
    const Clock::time_point t3 = Clock::now();
    if (hooks_.present) hooks_.present();
    const Clock::time_point t4 = Clock::now();
    DebugOverlay::EndFrame();
    scene->EndFrame();
    SceneManager::ApplyPendingLoad();
    SceneFade::AfterLoad();
    ++frames_;
    const Clock::time_point t5 = Clock::now();
    pending_.stageMs[static_cast<int>(FrameStage::Input)] = Ms(t1 - t0);
    pending_.stageMs[static_cast<int>(FrameStage::Update)] = Ms(t2 - t1) + Ms(t5 - t4);
    pending_.stageMs[static_cast<int>(FrameStage::Render)] = Ms(t3 - t2);
    pending_.stageMs[static_cast<int>(FrameStage::Present)] = Ms(t4 - t3);
    pendingStart_ = t0;
    pendingEnd_ = t5;
    hasPending_ = true;
    if (!Startup::Figures().shown) {
        Startup::Add(StartupPhase::FirstFrame, std::chrono::duration<double>(t5 - t0).count());
        char line[160];
        std::snprintf(line, sizeof line,
                      "start: the first frame's input %.1f ms, update %.1f ms, render %.1f ms, "
                      "present %.1f ms",
                      pending_.stageMs[static_cast<int>(FrameStage::Input)],
                      pending_.stageMs[static_cast<int>(FrameStage::Update)],
                      pending_.stageMs[static_cast<int>(FrameStage::Render)],
                      pending_.stageMs[static_cast<int>(FrameStage::Present)]);
        Log::Debug(line);
#ifdef __GLIBC__
        // The start's temporary memory (the GL driver compiling shaders, the font atlas being
        // baked, the scene's JSON) is freed by now but kept by the allocator; hand it back once.
        malloc_trim(0);
#endif
        Startup::FirstFrameShown();
    }
}

bool App::Done() const {
    if (quit_ || gStopRequested || Application::QuitRequested()) return true;
    if (!SceneManager::Active()) return true;
    if (options_.frames && frames_ >= *options_.frames) return true;
    // The real clock: it is the game clock while the game is shown, and it goes on while a
    // hidden game's time stands still, so a hidden headless run still ends.
    if (options_.seconds && Time::RealTime() + kLimitEpsilon >= *options_.seconds) return true;
    if (options_.stopAfterEnd && endedAt_ &&
        Time::RealTime() + kLimitEpsilon >= *endedAt_ + *options_.stopAfterEnd)
        return true;
    return false;
}

void App::MarkEnded() {
    if (!endedAt_) endedAt_ = Time::RealTime();
}

int App::Finish(int runStatus) {
    CloseFrameTiming();
    int status = runStatus;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    if (!options_.report.empty()) {
        RunFacts facts;
        facts.scene = SceneManager::ActiveSceneName();
        facts.frames = frames_;
        facts.gameSeconds = Time::GameTime();
        facts.realSeconds = Time::RealTime();
        facts.wallSeconds = wall;
        facts.objects = SceneManager::Active() ? SceneManager::Active()->ObjectCount() : 0;
        facts.seed = seed_;
        facts.frameTime = options_.frameTime;
        facts.runner = runnerName_;
        facts.frameTimes = frameStats_.ToJson();
        facts.startup = StartupJson();
        std::string error;
        if (!Report::Write(options_.report, Report::Compose(facts), &error)) {
            Log::Error(error);
            if (status == 0) status = 1;
        }
    }
    // The machine's settings (the window's size and place) are not the run's result: a failure
    // to keep them is said, and the run's status stands.
    if (std::string why; !Settings::Save(&why)) Log::Error(why);
    Settings::Reset();
    // A run that failed has said why; its missing screenshot is no news.
    if (!options_.screenshot.empty() && !screenshotWritten_ && runStatus == 0)
        Log::Error("--screenshot: nothing was written to " + options_.screenshot +
                   ": this build has no renderer that takes screenshots");
    SceneFade::Reset();
    SceneManager::Unload();
    Store::Use(nullptr);
    store_.reset();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    return status;
}

}  // namespace engine
