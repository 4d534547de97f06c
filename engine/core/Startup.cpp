#include "engine/core/Startup.h"

#include <chrono>
#include <cstdio>

namespace engine {
namespace {

using Clock = std::chrono::steady_clock;

// Taken while the program's statics are set up, before main: close to the process's start.
const Clock::time_point gProcessStart = Clock::now();

StartupFigures& S() {
    static StartupFigures s;
    return s;
}

}  // namespace

const char* StartupPhaseName(StartupPhase phase) {
    static const char* const kNames[kStartupPhaseCount] = {
        "store", "scene", "video", "window", "shaders", "uploads", "ui", "firstFrame"};
    const int i = static_cast<int>(phase);
    return i >= 0 && i < kStartupPhaseCount ? kNames[i] : "?";
}

void ReadMemory(double& residentMB, double& peakMB) {
    residentMB = peakMB = 0;
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        long kb = 0;
        if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1) residentMB = kb / 1024.0;
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) peakMB = kb / 1024.0;
    }
    std::fclose(f);
}

void Startup::Add(StartupPhase phase, double seconds) {
    S().seconds[static_cast<std::size_t>(phase)] += seconds;
}

void Startup::FirstFrameShown() {
    StartupFigures& s = S();
    if (s.shown) return;
    s.shown = true;
    s.toFirstFrame = std::chrono::duration<double>(Clock::now() - gProcessStart).count();
    ReadMemory(s.residentMB, s.peakMB);
}

const StartupFigures& Startup::Figures() { return S(); }

void Startup::Reset() { S() = StartupFigures{}; }

}  // namespace engine
