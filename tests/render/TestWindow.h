#pragma once

// The small hidden window the render tests draw into, on SDL's offscreen driver unless the
// environment names another.

#include <cstdlib>

#include "engine/app/WindowSurface.h"

namespace rendertest {

inline engine::WindowSettings HiddenWindow(int width, int height) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    engine::WindowSettings settings;
    settings.width = width;
    settings.height = height;
    settings.hidden = true;
    settings.vsync = false;
    return settings;
}

}  // namespace rendertest
