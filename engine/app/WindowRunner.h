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
    // since the replay plays the script again and must not also find its pad in the recording.
    InputScript* script = nullptr;
    // Longest sleep between looks at the window's events while it is hidden, milliseconds (how
    // soon a signal or a frame limit is noticed).
    int hiddenWaitMs = 100;
};

class WindowRunner final : public Runner {
public:
    explicit WindowRunner(WindowRunOptions options) : options_(std::move(options)) {}
    const char* Name() const override { return "window"; }
    // 0 when it ran as asked; 1 when the window could not open or the screenshot failed.
    int Run(App& app) override;

    // After the run: what the picture's settings were at the end, how often the automatic
    // scale stepped, the GL renderer's name.
    const RenderSettings& FinalRender() const { return finalRender_; }
    std::uint64_t ScaleChanges() const { return scaleChanges_; }
    const std::string& GlRenderer() const { return glRenderer_; }
    // The size in points the window opened at (0 before the run).
    int WindowWidth() const { return windowWidth_; }
    int WindowHeight() const { return windowHeight_; }

private:
    WindowRunOptions options_;
    RenderSettings finalRender_;
    std::uint64_t scaleChanges_ = 0;
    std::string glRenderer_;
    int windowWidth_ = 0, windowHeight_ = 0;
};

}  // namespace engine
