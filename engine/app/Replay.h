#pragma once

// Recording a window run and playing it back. A recording holds what a run needs to come out the
// same: the seed, the scene, whether the autopilot played, the input script's lines, the drawable
// size, every frame's real duration and, inside each frame, every input injection and window event
// the window's event feed made, in the order they came. Played back, the same frames run with the
// same events at the same points, so the match is the same.
//
// The file is text, one record a line, so a person can read it and a diff shows where two differ:
//
//   ballarena-replay 1
//   seed 42
//   scene "Level"
//   autopilot 0
//   frame-time 0.016666668
//   screen 1280 720 1
//   script "0.5 tap StartButton"
//   frame 0.016683
//   window shown 1280 720
//   mouse-move 640 360
//   mouse-button Left 1
//   key-down W
//   text "Ann"
//   end 1
//
// Header lines (seed and scene are required) come before the first frame; events belong to the
// frame line above them; `end N` closes the file with the number of frames, so a cut-off file is
// told from a whole one. Floats are written in their shortest form that reads back exactly. A file
// of another version, a damaged line, an unknown event or a missing end is refused with one error
// naming the line.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/Runner.h"
#include "engine/app/WindowEvents.h"
#include "engine/app/WindowRunner.h"
#include "engine/input/Input.h"

namespace engine {

inline constexpr int kReplayVersion = 1;

struct ReplayEvent {
    bool isWindow = false;
    Injection input;   // its `text` is left empty: the text lives in `text` below
    std::string text;  // typed text
    WindowEvent window{WindowEventKind::Shown};
};

struct Recording {
    std::uint64_t seed = 0;
    std::string scene;
    bool autopilot = false;
    float frameTime = 1.0f / 60.0f;  // the run's --frame-time, for its report
    int screenWidth = 1280;
    int screenHeight = 720;
    float pixelScale = 1.0f;
    std::vector<std::string> script;  // the input script's lines as written

    std::vector<float> deltas;          // real seconds of each frame
    std::vector<ReplayEvent> events;    // all frames' events in order
    std::vector<std::size_t> frameEnd;  // events of frame i: [frameEnd[i-1] (0), frameEnd[i])

    std::size_t Frames() const { return deltas.size(); }
};

// One event as its line (without the newline).
std::string FormatReplayEvent(const ReplayEvent& event);
// The whole file.
std::string FormatRecording(const Recording& recording);
// False with `error` = "line N: what is wrong" (`out` is then unspecified).
bool ParseRecording(std::string_view text, Recording& out, std::string* error);
// Reads and parses; the error starts with the file's name.
bool LoadRecording(const std::string& path, Recording& out, std::string* error);

// Writes a recording while a window run goes: the header once the window is open (its size is
// part of it), then each frame's line and the events the window's feed makes. Injections made
// outside the event feed (the script, the autopilot) are left out: the replay runs those again.
class Recorder final : public WindowRunObserver {
public:
    // `header` gives everything but the screen, which the window reports.
    Recorder(std::string path, Recording header);
    ~Recorder() override;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Opens the file for writing; false with `error` when it cannot.
    bool Open(std::string* error);
    // Writes the end line and closes; false with `error` when something was not written.
    bool Close(std::string* error);

    void WindowOpened(int drawableWidth, int drawableHeight, float pixelScale) override;
    void FrameBegins(float realDelta) override;
    void EventsBegin() override;
    void EventsEnd() override;

    std::uint64_t FramesWritten() const { return frames_; }

private:
    static void OnInjection(const Injection& injection, void* self);
    void Write(const ReplayEvent& event);

    std::string path_;
    Recording header_;
    std::ofstream out_;
    std::uint64_t frames_ = 0;
    int windowSubscription_ = 0;
    bool capturing_ = false;
    bool headerWritten_ = false;
    std::string line_;  // reused for each line
};

// A recording's frames one after another: each frame's duration, and its events fed as the
// window's feed did (input injections to Input, window events raised to the game, a resize
// setting the screen). Drives the headless ReplayRunner, and a WindowRunner to watch a recording.
class ReplayFeed final : public WindowFrameSource {
public:
    explicit ReplayFeed(const Recording& recording);
    // The recorded screen and a window state as at a window's start; before the first frame.
    void Begin();

    bool HasFrame() const override { return frame_ < recording_.Frames(); }
    float NextDelta() const override { return recording_.deltas[frame_]; }
    void FeedFrame(App& app) override;
    void FrameDone() override { ++frame_; }
    int ScreenWidth() const override { return width_; }
    int ScreenHeight() const override { return height_; }
    float ScreenPixelScale() const override { return recording_.pixelScale; }

private:
    const Recording& recording_;
    std::size_t frame_ = 0;
    int width_, height_;
};

// Plays a recording's frames with their durations, its events fed before each frame's game hooks
// as the window's feed did, then stops (or earlier, when the run ends by itself). No window: the
// screen takes the recorded size.
class ReplayRunner final : public Runner {
public:
    explicit ReplayRunner(const Recording& recording) : recording_(recording) {}
    const char* Name() const override { return "replay"; }
    int Run(App& app) override;

private:
    const Recording& recording_;
};

}  // namespace engine
