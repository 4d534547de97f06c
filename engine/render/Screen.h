#pragma once

// The size of the picture in pixels. In a window it is the drawable size (high-DPI pixels, not
// window points) and follows resizes; headless it is a virtual screen (1280 x 720 unless the
// runner sets another) so that projections and UI layout give the same numbers with no window.

#include "engine/core/Math.h"

namespace engine {

class Screen {
public:
    static int Width() { return width_; }
    static int Height() { return height_; }
    static Vector2 Size() { return {static_cast<float>(width_), static_cast<float>(height_)}; }
    // Drawable pixels per window point (2 on a retina-style display, 1 headless).
    static float PixelScale() { return pixelScale_; }
    // True while a window draws the picture; false headless.
    static bool HasWindow() { return hasWindow_; }

    // For the runners and tests. Sizes below 1 pixel are clamped to 1.
    static void SetSize(int width, int height);
    static void SetPixelScale(float scale) { pixelScale_ = scale > 0.0f ? scale : 1.0f; }
    static void SetHasWindow(bool on) { hasWindow_ = on; }
    static void Reset() {
        SetSize(1280, 720);
        pixelScale_ = 1.0f;
        hasWindow_ = false;
    }

private:
    static inline int width_ = 1280;
    static inline int height_ = 720;
    static inline float pixelScale_ = 1.0f;
    static inline bool hasWindow_ = false;
};

inline void Screen::SetSize(int width, int height) {
    width_ = width < 1 ? 1 : width;
    height_ = height < 1 ? 1 : height;
}

}  // namespace engine
