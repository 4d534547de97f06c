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
    // The main thread's time in each phase, waits for work done alongside included: together
    // they are part of the time to the first frame.
    std::array<double, kStartupPhaseCount> seconds{};
    // Work of a phase done on another thread while the main thread went on (the font atlas
    // baked while the GL driver loads); it costs the start only what the main thread waited.
    std::array<double, kStartupPhaseCount> aheadSeconds{};
    bool shown = false;         // the first frame has been shown
    double toFirstFrame = 0;    // seconds from the process's start
    double residentMB = 0;      // at the first frame
    double peakMB = 0;          // the highest resident size up to the first frame
    // The resident memory at the first frame by kind: anonymous (the heap, textures and buffers
    // a software driver keeps, thread stacks, JIT code, and the libraries' data the dynamic
    // linker relocated), files (the program's and the libraries' code and read-only data: the
    // GL driver's LLVM is most of it) and shared memory (the X server's image of the window).
    double anonMB = 0, fileMB = 0, shmemMB = 0;
    // What the resident memory grew by (MB, negative where it shrank) while the main thread was
    // in each phase, work alongside included, and before the program's own start (the
    // libraries mapped and relocated by then): together they make up the memory at the first
    // frame. The phases the main thread passes more than once add up, as their seconds do.
    double beforeStartMB = 0;
    std::array<double, kStartupPhaseCount> growthMB{};
};

class Startup {
public:
    // Seconds spent in a phase (added up when a phase runs twice, as a second window would).
    // Called on the main thread as the phase ends: the memory grown since the last call (or
    // since the program's statics were set up) goes to the phase.
    static void Add(StartupPhase phase, double seconds);
    // Seconds of a phase's work done on another thread (added up, as Add).
    static void AddAhead(StartupPhase phase, double seconds);
    // The first frame has been shown: the time since the process started and the memory now.
    // Later calls do nothing.
    static void FirstFrameShown();
    static const StartupFigures& Figures();
    static void Reset();  // tests
};

// Resident and peak resident memory of the process and the resident memory's kinds
// (StartupFigures), MB; zeros where /proc is not there.
struct MemoryFigures {
    double residentMB = 0, peakMB = 0, anonMB = 0, fileMB = 0, shmemMB = 0;
};
MemoryFigures ReadMemoryFigures();

}  // namespace engine
