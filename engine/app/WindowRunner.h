#pragma once

// Runs the app in an SDL2 window: real frame times (clamped, so a stall does not turn into a
// burst of catch-up physics), F11 toggles fullscreen, closing the window ends the run after the
// frame. With a screenshot path the last frame shown is written as PNG when the run ends,
// whatever ended it.
//
// Pacing: with vsync the swap waits for the display; where it does not block (a virtual
// display, a driver that refused it) the runner waits out the display's period itself. A frame
// cap waits out 1/maxFps from the start of one frame to the next. With neither, frames run back
// to back (benchmarks).
//
// The picture's cost: a quality preset and a render scale, or the automatic scale
// (AutoRenderScale), fed with each frame's work (the frame without the runner's pacing). F3
// shows the live frame figures with the debug overlay.
//
// The window opens where WindowPlacement says (the command line's size, else the one the last run
// left in the settings' "window" section, else fitted to the display) and leaves its size, place
// and fullscreen state there at the end. While it is minimised or hidden no frame runs: nothing
// is drawn, game time stands still, and the loop sleeps on the window's events.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/Runner.h"
#include "engine/app/WindowPlacement.h"
#include "engine/app/WindowSurface.h"
#include "engine/render/RenderSettings.h"

namespace engine {

class InputScript;

// Sees a window run from outside (a recorder): the window's size once open, each frame's real
// duration before it runs, and the span in which the window's events are fed to the game.
class WindowRunObserver {
public:
    virtual ~WindowRunObserver() = default;
    virtual void WindowOpened(int drawableWidth, int drawableHeight, float pixelScale) = 0;
    virtual void FrameBegins(float realDelta) = 0;
    virtual void EventsBegin() = 0;
    virtual void EventsEnd() = 0;
};

// Drives a window run from outside instead of the window's own clock and events (a recording
// played back): it gives each frame's real duration, which also paces the frames, and the game's
// input for each frame. The window's own events then concern the window alone: closing it ends
// the run, hiding or minimising it holds the frames back until it is back, and none of them
// reaches the game's input or its window events. The game sees the source's screen, and the
// window is sized to it and cannot be resized by hand.
class WindowFrameSource {
public:
    virtual ~WindowFrameSource() = default;
    // False once every frame has run.
    virtual bool HasFrame() const = 0;
    // The real seconds of the next frame: what the game is told, and how long the runner waits
    // from its start to the start of the one after (no wait where drawing took longer).
    virtual float NextDelta() const = 0;
    // In the frame's input phase, before any input script or bot: the frame's input and window
    // events.
    virtual void FeedFrame(App& app) = 0;
    // After the frame has run.
    virtual void FrameDone() = 0;
    // The screen the game sees, in pixels, and its pixels per window point.
    virtual int ScreenWidth() const = 0;
    virtual int ScreenHeight() const = 0;
    virtual float ScreenPixelScale() const = 0;
};

struct WindowRunOptions {
    WindowSettings window;
    // --window and --fullscreen; with `remember`, the settings' "window" section is read before
    // the window opens and written when it closes.
    WindowRequest request;
    bool remember = true;
    std::string screenshot;  // PNG of the last frame; empty: none
    // Longest real frame time fed to the game, seconds.
    float maxFrameTime = 0.1f;
    // 0: real time. Otherwise every frame advances this much (reproducible pictures, and the
    // same work per frame on every device for benchmarks).
    float fixedFrameTime = 0.0f;
    std::uint32_t maxFps = 0;  // 0: no cap
    RenderSettings render;
    bool autoScale = false;  // start at `render` and let AutoRenderScale move it
    WindowRunObserver* observer = nullptr;  // not owned; may be null
    // The run's input script (not owned; may be null). Its pad lines go through a virtual SDL pad,
    // so that they take a real pad's path; in a recorded run they go straight into Input instead,
    // since the replay plays the script again and must not also find its pad in the recording,
    // and so they do in a run with a source (a replay watched), which feeds the game itself.
    InputScript* script = nullptr;
    // Not owned; may be null. With a source, nothing of the window is remembered, F11 does not
    // switch the window (the source's resizes size it), and no frame cap or vsync paces it.
    WindowFrameSource* source = nullptr;
    const char* runnerName = "window";  // what the report's `runner` says
    // Longest sleep between looks at the window's events while it is hidden, milliseconds (how
    // soon a signal or a frame limit is noticed).
    int hiddenWaitMs = 100;
};

// A size in drawable pixels as window points (rounded), within 1..16384 whatever the scale.
int PixelsToPoints(int pixels, float pixelScale);

class WindowRunner final : public Runner {
public:
    explicit WindowRunner(WindowRunOptions options) : options_(std::move(options)) {}
    const char* Name() const override { return options_.runnerName; }
    // 0 when it ran as asked; 1 when the window could not open or the screenshot failed.
    int Run(App& app) override;

    // After the run: what the picture's settings were at the end, how often the automatic
    // scale stepped, the GL renderer's name.
    const RenderSettings& FinalRender() const { return finalRender_; }
    std::uint64_t ScaleChanges() const { return scaleChanges_; }
    // What the automatic scale judged each frame by: "to the swap" (vsync on: the wait for the
    // display left out, the GPU drained before the swap) or "whole frame"; "" without it.
    const char* AutoScaleMeasure() const { return autoScaleMeasure_; }
    // The automatic scale's first steps: after which frame, and to what. Kept up to
    // kScaleStepsKept, enough to see how fast it found its footing; ScaleChanges() counts all.
    struct ScaleStep {
        std::uint64_t afterFrame = 0;
        RenderSettings to;
    };
    static constexpr std::size_t kScaleStepsKept = 32;
    const std::vector<ScaleStep>& ScaleSteps() const { return scaleSteps_; }
    const std::string& GlRenderer() const { return glRenderer_; }
    // The size in points the window opened at (0 before the run).
    int WindowWidth() const { return windowWidth_; }
    int WindowHeight() const { return windowHeight_; }

private:
    WindowRunOptions options_;
    RenderSettings finalRender_;
    std::uint64_t scaleChanges_ = 0;
    std::vector<ScaleStep> scaleSteps_;
    const char* autoScaleMeasure_ = "";
    std::string glRenderer_;
    int windowWidth_ = 0, windowHeight_ = 0;
};

}  // namespace engine
