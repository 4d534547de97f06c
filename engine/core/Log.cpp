/*
 * Sends each log line to an optional file and then to either the open capture or the console. All
 * settings and captured text sit in one process-wide state, where index 0 is the debug channel and
 * 1 the error channel. No lock guards that state.
 */
#include "engine/core/Log.h"

#include <cstdio>
#include <fstream>

namespace engine {
namespace {

struct LogState {
    bool console[2] = {true, true};
    int captureDepth = 0;
    std::ofstream file;
    std::vector<std::string> captured[2];
};

LogState& State() {
    // Built on first use, so logging also works from another file's static initialiser.
    static LogState state;
    return state;
}

void Write(LogChannel channel, std::string_view line) {
    LogState& s = State();
    const bool isError = channel == LogChannel::Error;
    // The file comes before the capture check, whose early return would otherwise keep captured
    // lines out of it.
    if (s.file.is_open()) {
        s.file << (isError ? "[error] " : "[debug] ") << line << '\n';
        s.file.flush();
    }
    if (s.captureDepth > 0) {
        s.captured[isError ? 1 : 0].emplace_back(line);
        return;
    }
    if (s.console[isError ? 1 : 0]) {
        std::FILE* out = isError ? stderr : stdout;
        std::fwrite(line.data(), 1, line.size(), out);
        std::fputc('\n', out);
        // Whole lines as they happen, also into a pipe or a file that a tool is watching.
        std::fflush(out);
    }
}

}  // namespace

void Log::Debug(std::string_view line) { Write(LogChannel::Debug, line); }
void Log::Error(std::string_view line) { Write(LogChannel::Error, line); }

bool Log::SetFile(const std::string& path) {
    LogState& s = State();
    // Closed before the new path is tried, so after a failed open the old file no longer receives
    // lines and the error below cannot reach it.
    if (s.file.is_open()) s.file.close();
    if (path.empty()) return true;
    s.file.open(path, std::ios::app);
    if (!s.file.is_open()) {
        Error("cannot open log file '" + path + "' for writing; logging to the console only");
        return false;
    }
    return true;
}

void Log::SetConsole(bool on) { State().console[0] = State().console[1] = on; }
void Log::SetConsole(LogChannel channel, bool on) { State().console[channel == LogChannel::Error ? 1 : 0] = on; }
bool Log::Console(LogChannel channel) { return State().console[channel == LogChannel::Error ? 1 : 0]; }
bool Log::Wants(LogChannel channel) {
    // These are the three destinations Write tests, so the two must change together.
    const LogState& s = State();
    return s.captureDepth > 0 || s.file.is_open() || s.console[channel == LogChannel::Error ? 1 : 0];
}
// A depth rather than a flag: with two captures open, ending one still leaves lines recorded.
// Ending does not clear the recorded text.
void Log::BeginCapture() { ++State().captureDepth; }
void Log::EndCapture() {
    if (State().captureDepth > 0) --State().captureDepth;
}
const std::vector<std::string>& Log::Captured(LogChannel channel) {
    return State().captured[channel == LogChannel::Error ? 1 : 0];
}
void Log::ClearCaptured() {
    State().captured[0].clear();
    State().captured[1].clear();
}

}  // namespace engine
