#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Two channels of plain lines: the debug log for what the game says about itself, the error log for
// misuse and bad content. Both go to the console, optionally to a file, and can be captured by
// tests.
enum class LogChannel { Debug, Error };

class Log {
public:
    static void Debug(std::string_view line);
    static void Error(std::string_view line);

    // Appends every line to this file as well (empty path: console only). Returns false, and logs
    // an error, when the file cannot be opened.
    static bool SetFile(const std::string& path);
    // Both channels to the console, or neither.
    static void SetConsole(bool on);
    // One channel's console output (the game keeps its chatty debug log off the console unless
    // asked). Files and captures get every line whatever the console does.
    static void SetConsole(LogChannel channel, bool on);
    static bool Console(LogChannel channel);
    // Whether a line on this channel would go anywhere (console, file or capture): lets a caller
    // skip formatting a line nobody reads.
    static bool Wants(LogChannel channel);

    // While a capture is open, lines are recorded instead of printed (still written to the file).
    static void BeginCapture();
    static void EndCapture();
    static const std::vector<std::string>& Captured(LogChannel channel);
    static void ClearCaptured();
};

// Scoped capture for tests: lines logged while it lives are collected, not printed.
class LogCapture {
public:
    LogCapture() {
        Log::BeginCapture();
        Log::ClearCaptured();
    }
    ~LogCapture() { Log::EndCapture(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& Debug() const { return Log::Captured(LogChannel::Debug); }
    const std::vector<std::string>& Errors() const { return Log::Captured(LogChannel::Error); }
    void Clear() { Log::ClearCaptured(); }
};

}  // namespace engine
