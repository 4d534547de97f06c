#pragma once

// What happens to the game's window, as engine events: shown, hidden, minimised, restored, focus
// gained and lost, resized, close asked. The window runner raises them while it reads the frame's
// events, before the frame's game hooks, so a handler may pause the game, change the time scale
// or touch scene objects safely. Headless runs raise none.

#include <cstdint>
#include <functional>
#include <vector>

namespace engine {

enum class WindowEventKind : std::uint8_t {
    Shown,
    Hidden,
    Minimized,
    Restored,  // back from minimised or maximised
    FocusGained,
    FocusLost,
    Resized,         // width and height are the new drawable size in pixels
    CloseRequested,  // the user closed the window; the run ends after this frame
};

const char* WindowEventName(WindowEventKind kind);

struct WindowEvent {
    WindowEventKind kind;
    int width = 0;
    int height = 0;
};

class WindowEvents {
public:
    using Handler = std::function<void(const WindowEvent&)>;

    // Returns an id for Unsubscribe (never 0). Handlers run in subscription order.
    static int Subscribe(Handler handler);
    // Unknown ids are ignored; a handler may unsubscribe itself (or others) while being called.
    static void Unsubscribe(int id);
    static void Raise(const WindowEvent& event);

    // The window's state as the events left it: visible (shown and not minimised) and focused.
    // Headless: both true, as a game that is never hidden.
    static bool Visible() { return visible_; }
    static bool Focused() { return focused_; }
    static void ResetState() {
        visible_ = focused_ = true;
        hidden_ = minimized_ = false;
    }

private:
    struct Entry {
        int id;
        Handler handler;
    };
    static std::vector<Entry>& Entries();
    static inline bool visible_ = true;
    static inline bool focused_ = true;
    static inline bool hidden_ = false;
    static inline bool minimized_ = false;
    static inline int nextId_ = 1;
    static inline int raising_ = 0;  // nesting depth of Raise
};

}  // namespace engine
