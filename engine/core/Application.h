#pragma once

// What game code may ask of the program around it: to end the run, as a menu's Quit does. The
// runner ends the run after the current frame, exactly as when the window is closed (the report
// and the screenshot are still written).

namespace engine {

class Application {
public:
    static void Quit() { quitRequested_ = true; }
    static bool QuitRequested() { return quitRequested_; }
    // At the start of a run.
    static void ResetQuit() { quitRequested_ = false; }

private:
    static inline bool quitRequested_ = false;
};

}  // namespace engine
