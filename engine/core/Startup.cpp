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

MemoryFigures ReadMemoryFigures() {
    MemoryFigures m;
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return m;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        long kb = 0;
        if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1) m.residentMB = kb / 1024.0;
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) m.peakMB = kb / 1024.0;
        if (std::sscanf(line, "RssAnon: %ld kB", &kb) == 1) m.anonMB = kb / 1024.0;
        if (std::sscanf(line, "RssFile: %ld kB", &kb) == 1) m.fileMB = kb / 1024.0;
        if (std::sscanf(line, "RssShmem: %ld kB", &kb) == 1) m.shmemMB = kb / 1024.0;
    }
    std::fclose(f);
    return m;
}

namespace {
// The resident memory when the figures were last read; the first read is taken with the
// process's start, so what the dynamic linker and the statics made is counted apart.
double& LastResidentMB() {
    static double mb = 0;
    return mb;
}
[[maybe_unused]] const bool gStartRead = [] {
    S().beforeStartMB = LastResidentMB() = ReadMemoryFigures().residentMB;
    return true;
}();
}  // namespace

void Startup::Add(StartupPhase phase, double seconds) {
    StartupFigures& s = S();
    s.seconds[static_cast<std::size_t>(phase)] += seconds;
    if (s.shown) return;
    const double now = ReadMemoryFigures().residentMB;
    s.growthMB[static_cast<std::size_t>(phase)] += now - LastResidentMB();
    LastResidentMB() = now;
}

void Startup::AddAhead(StartupPhase phase, double seconds) {
    S().aheadSeconds[static_cast<std::size_t>(phase)] += seconds;
}

void Startup::FirstFrameShown() {
    StartupFigures& s = S();
    if (s.shown) return;
    s.shown = true;
    s.toFirstFrame = std::chrono::duration<double>(Clock::now() - gProcessStart).count();
    const MemoryFigures m = ReadMemoryFigures();
    s.residentMB = m.residentMB;
    s.peakMB = m.peakMB;
    s.anonMB = m.anonMB;
    s.fileMB = m.fileMB;
    s.shmemMB = m.shmemMB;
    // What changed since the first frame's end (the allocator handing back the start's
    // temporary memory) is the first frame's too, so that the parts make up the whole.
    s.growthMB[static_cast<std::size_t>(StartupPhase::FirstFrame)] +=
        m.residentMB - LastResidentMB();
    LastResidentMB() = m.residentMB;
}

const StartupFigures& Startup::Figures() { return S(); }

void Startup::Reset() {
    S() = StartupFigures{};
    S().beforeStartMB = LastResidentMB() = ReadMemoryFigures().residentMB;
}

}  // namespace engine
