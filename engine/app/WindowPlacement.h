#pragma once

// Where the window opens and how large: what the command line asks, else what the last run left
// (remembered in the settings file's "window" section), else a first window fitted to the
// display. Pure arithmetic on rectangles in desktop points, so every rule is tested without one.

#include <nlohmann/json.hpp>
#include <optional>

namespace engine {

struct WindowRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const WindowRect&) const = default;
};

// The window as a run leaves it: its size and place when not fullscreen, and whether it was.
struct RememberedWindow {
    WindowRect rect;
    bool fullscreen = false;
};

struct WindowRequest {
    std::optional<int> width, height;  // --window WxH
    bool fullscreen = false;           // --fullscreen
};

// The usual shape of the game's window: landscape, or portrait on a portrait display.
inline constexpr int kDefaultWindowLong = 1280;
inline constexpr int kDefaultWindowShort = 720;

// `usable` is the display's usable area (without task bars). A remembered size is shrunk to fit
// a display that has become smaller, and a remembered place that would leave the window's top
// out of the usable area is dropped for a centred one. A size asked for on the command line is
// taken as it stands (the tester meant it). A display that reports no usable area is taken
// for a common 1920 x 1080 desktop.
struct WindowPlacement {
    WindowRect rect;
    bool centred = true;  // x, y only meaningful when false
    bool fullscreen = false;
};
WindowPlacement PlaceWindow(const WindowRequest& request,
                            const std::optional<RememberedWindow>& remembered,
                            const WindowRect& usable);

// The settings file's form of a remembered window ({"x", "y", "width", "height", "fullscreen"});
// none when the section is missing, incomplete or out of range (a hand-edited file).
std::optional<RememberedWindow> ReadRememberedWindow(const nlohmann::json* section);
nlohmann::json WriteRememberedWindow(const RememberedWindow& window);

}  // namespace engine
