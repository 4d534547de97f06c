#include "engine/app/WindowPlacement.h"

#include <algorithm>

namespace engine {
namespace {

// A first window leaves a tenth of the display around it, for the title bar and frame.
constexpr int kFirstWindowTenths = 9;
// Sizes that a remembered or fitted window never goes below (SDL's minimum window size too).
constexpr int kMinWidth = 320, kMinHeight = 240;
// How much of a remembered window's top edge must lie in the usable area to be reachable.
constexpr int kGrip = 64;
constexpr int kMaxSide = 16384;

// Centred, but never with its top or left edge (the title bar) outside the usable area.
WindowRect Centred(int width, int height, const WindowRect& usable) {
    return {std::max(usable.x, usable.x + (usable.width - width) / 2),
            std::max(usable.y, usable.y + (usable.height - height) / 2), width, height};
}

// Shrinks w x h, keeping its shape (rounded down), until it fits in maxW x maxH.
void FitInside(int& w, int& h, int maxW, int maxH) {
    if (w > maxW) {
        h = std::max(1, static_cast<int>(static_cast<long long>(h) * maxW / w));
        w = maxW;
    }
    if (h > maxH) {
        w = std::max(1, static_cast<int>(static_cast<long long>(w) * maxH / h));
        h = maxH;
    }
}

}  // namespace

WindowPlacement PlaceWindow(const WindowRequest& request,
                            const std::optional<RememberedWindow>& remembered,
                            const WindowRect& usableIn) {
    WindowRect usable = usableIn;
    // A display that reports nothing usable: assume the usual window fits.
    if (usable.width < kMinWidth || usable.height < kMinHeight) usable = {0, 0, 1920, 1080};
    WindowPlacement p;
    p.fullscreen = request.fullscreen || (remembered && remembered->fullscreen);

    if (request.width && request.height) {
        p.rect = Centred(*request.width, *request.height, usable);
        return p;
    }
    if (remembered) {
        int w = std::max(remembered->rect.width, kMinWidth);
        int h = std::max(remembered->rect.height, kMinHeight);
        // The display may have shrunk since (another monitor, another resolution).
        w = std::min(w, usable.width);
        h = std::min(h, usable.height);
        const WindowRect& r = remembered->rect;
        const bool topReachable = r.y >= usable.y && r.y + kGrip <= usable.y + usable.height &&
                                  r.x + w - kGrip >= usable.x &&
                                  r.x + kGrip <= usable.x + usable.width;
        if (topReachable) {
            p.rect = {r.x, r.y, w, h};
            p.centred = false;
        } else {
            p.rect = Centred(w, h, usable);
        }
        return p;
    }
    // The first window: the usual size turned to the display's shape; where that does not fit,
    // as large as fits with a margin.
    const bool portrait = usable.height > usable.width;
    int w = portrait ? kDefaultWindowShort : kDefaultWindowLong;
    int h = portrait ? kDefaultWindowLong : kDefaultWindowShort;
    if (w > usable.width || h > usable.height)
        FitInside(w, h, usable.width * kFirstWindowTenths / 10,
                  usable.height * kFirstWindowTenths / 10);
    p.rect = Centred(w, h, usable);
    return p;
}

std::optional<RememberedWindow> ReadRememberedWindow(const nlohmann::json* section) {
    if (!section || !section->is_object()) return std::nullopt;
    auto whole = [&](const char* key, int lo, int hi, int& out) {
        auto it = section->find(key);
        if (it == section->end() || !it->is_number_integer()) return false;
        const auto v = it->get<long long>();
        if (v < lo || v > hi) return false;
        out = static_cast<int>(v);
        return true;
    };
    RememberedWindow w;
    if (!whole("x", -kMaxSide, kMaxSide, w.rect.x) || !whole("y", -kMaxSide, kMaxSide, w.rect.y) ||
        !whole("width", 1, kMaxSide, w.rect.width) || !whole("height", 1, kMaxSide, w.rect.height))
        return std::nullopt;
    auto full = section->find("fullscreen");
    w.fullscreen = full != section->end() && full->is_boolean() && full->get<bool>();
    return w;
}

nlohmann::json WriteRememberedWindow(const RememberedWindow& window) {
    return {{"x", window.rect.x},
            {"y", window.rect.y},
            {"width", window.rect.width},
            {"height", window.rect.height},
            {"fullscreen", window.fullscreen}};
}

}  // namespace engine
