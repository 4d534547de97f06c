#pragma once

// Where a start's time and memory go, up to the first frame shown: the store, the scene (its
// load, navigation bake included), SDL's video and the GL library (the driver is loaded there),
// the window and its context, the shaders (compile and link), the uploads (meshes, textures,
// shadow map), the interface (the font atlas), and the first frame itself (where a software
// rasteriser compiles its shader code and the font atlas is uploaded). Each part of the program
// adds its own phase; the report's "startup" section shows them with the memory at the first
// frame.

#include <array>

namespace engine {

enum class StartupPhase : int {
    Store = 0,
    Scene,
    Video,
    Window,
    Shaders,
    Uploads,
    Ui,
    FirstFrame
};
inline constexpr int kStartupPhaseCount = 8;
// "store", "scene", "video", "window", "shaders", "uploads", "ui", "firstFrame".
const char* StartupPhaseName(StartupPhase phase);

struct StartupFigures {
    std::array<double, kStartupPhaseCount> seconds{};
    bool shown = false;         // the first frame has been shown
    double toFirstFrame = 0;    // seconds from the process's start
    double residentMB = 0;      // at the first frame
    double peakMB = 0;          // the highest resident size up to the first frame
};

class Startup {
public:
    // Seconds spent in a phase (added up when a phase runs twice, as a second window would).
    static void Add(StartupPhase phase, double seconds);
    // The first frame has been shown: the time since the process started and the memory now.
    // Later calls do nothing.
    static void FirstFrameShown();
    static const StartupFigures& Figures();
    static void Reset();  // tests
};

// Resident and peak resident memory of the process, MB (0 where /proc is not there).
void ReadMemory(double& residentMB, double& peakMB);

}  // namespace engine
