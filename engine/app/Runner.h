#pragma once

// A runner drives an App: it decides the real time of each frame and what happens around it
// (a window's events and drawing, or nothing). App owns the frame itself.

namespace engine {

class App;

class Runner {
public:
    virtual ~Runner() = default;
    // "headless" or "window"; the report says which ran.
    virtual const char* Name() const = 0;
    // Runs frames until app.Done(); the exit status of the run (0 when it ran as asked).
    virtual int Run(App& app) = 0;
};

}  // namespace engine
