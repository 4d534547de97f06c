#pragma once

// Runs the app in an SDL2 window at the display's pace: real frame times (clamped, so a stall
// does not turn into a burst of catch-up physics), vsync on by default, F11 toggles fullscreen,
// closing the window ends the run after the frame. With a screenshot path the last frame shown
// is written as PNG when the run ends, whatever ended it.

#include <string>

#include "engine/app/Runner.h"
#include "engine/app/WindowSurface.h"

namespace engine {

struct WindowRunOptions {
    WindowSettings window;
    std::string screenshot;  // PNG of the last frame; empty: none
    // Longest real frame time fed to the game, seconds.
    float maxFrameTime = 0.1f;
    // 0: real time. Otherwise every frame advances this much (reproducible pictures).
    float fixedFrameTime = 0.0f;
};

class WindowRunner final : public Runner {
public:
    explicit WindowRunner(WindowRunOptions options) : options_(std::move(options)) {}
    const char* Name() const override { return "window"; }
    // 0 when it ran as asked; 1 when the window could not open or the screenshot failed.
    int Run(App& app) override;

private:
    WindowRunOptions options_;
};

}  // namespace engine
