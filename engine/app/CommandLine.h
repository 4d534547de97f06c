#pragma once

// The options of the `ballarena` executable and their parsing. Parsing only checks the form of
// each value; whether a scene exists is checked once the asset root is known (App::Start).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/RenderSettings.h"

namespace engine {

// The scene a run starts on when --scene is not given.
inline constexpr std::string_view kDefaultScene = "Level";

struct AppOptions {
    bool headless = false;
    std::optional<std::uint64_t> seed;    // none: a fresh seed per run (the report says which)
    std::optional<std::uint64_t> frames;  // stop after this many frames
    std::optional<double> seconds;        // stop once this much game time has passed
    // Stop this many seconds after the game has said its outcome is settled (App::MarkEnded);
    // none: the run goes on after it.
    std::optional<double> stopAfterEnd;
    float frameTime = 1.0f / 60.0f;       // headless fixed frame time, seconds
    std::string dataDir;                  // empty: KeyValueStore::DefaultDataDir()
    std::string scene{kDefaultScene};
    std::string assets;       // empty: $BALLARENA_ASSETS, else the source tree's assets/
    std::string report;       // JSON report written at exit
    std::string screenshot;   // PNG of the last frame (window runner)
    std::string inputScript;  // timed taps, stick values and keys (engine/app/InputScript.h)
    bool autopilot = false;   // a bot plays (engine/app/Autopilot.h)
    bool debugLog = false;    // the debug log on the console too (errors always are)
    std::string summary;      // a report file to print as a summary, instead of a run
    // Window runs: pacing, size and the cost of the picture.
    // Wait for the display (or its period, where it does not block); none: on, off in a
    // benchmark.
    std::optional<bool> vsync;
    std::optional<std::uint32_t> maxFps;  // none or 0: no cap
    std::optional<RenderQuality> quality;  // none: the remembered one, else high
    std::optional<float> renderScale;      // none: 1, or the automatic mode
    bool autoScale = false;                // --render-scale auto
    // A seeded, unattended fight on the default level for a fixed stretch of game time with
    // pacing off, then its frame figures (see Benchmark.h).
    bool benchmark = false;
    std::string record;       // write the window run's recording here (engine/app/Replay.h)
    std::string replay;       // play this recording instead of reading input
    bool watch = false;       // play the recording in a window, at its pace, not headless
    // A batch of headless matches, one process each (app/Batch.h): how many, from which seed
    // (--seed, or --seeds FIRST:COUNT), how many at a time, into which directory.
    std::optional<std::uint64_t> batch;
    unsigned jobs = 0;  // 0: the number of cores
    std::string out;    // empty: "batch"
    // The window: its size in points (none: the remembered size, else one fitted to the
    // display), fullscreen from the start, and SDL's offscreen driver instead of a display.
    std::optional<int> windowWidth, windowHeight;
    bool fullscreen = false;
    bool offscreen = false;
};

struct CommandLine {
    AppOptions options;
    bool help = false;
    // Empty when the command line is good; otherwise what was wrong, for the usage message.
    std::string error;
};

// args[0] is the program name. Options take "--name value" or "--name=value"; the last of a
// repeated option wins.
CommandLine ParseCommandLine(const std::vector<std::string>& args);
CommandLine ParseCommandLine(int argc, const char* const* argv);

std::string Usage(std::string_view program = "ballarena");

}  // namespace engine
