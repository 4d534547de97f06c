/*
 * Opens a hidden window, draws the scene into it once, saves that frame as a PNG and then puts the
 * screen size back.
 */
#include "engine/app/RenderSnapshot.h"

#include <SDL.h>

#include <cstdlib>

#include "engine/app/WindowSurface.h"
#include "engine/render/Screen.h"

namespace engine {

bool RenderSnapshot(Scene& scene, const std::string& path, int width, int height,
                    std::string* error) {
    const int savedW = Screen::Width(), savedH = Screen::Height();
    if (!std::getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    WindowSettings settings;
    settings.width = width;
    settings.height = height;
    settings.hidden = true;
    settings.vsync = false;
    WindowSurface surface;
    bool ok = surface.Open(settings, error);
    if (ok) {
        // Must be set before drawing, because SaveFramePng reads the frame only after FinishFrame
        // has ended it.
        surface.GetRenderer().SetKeepFrame(true);
        surface.RenderScene(scene);
        surface.FinishFrame();
        ok = surface.GetRenderer().SaveFramePng(path, error);
    }
    // Runs on failure too, as does the rest of the cleanup below.
    surface.Close();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "");
    // The run's projections went through the virtual screen; keep them as they were.
    Screen::SetSize(savedW, savedH);
    Screen::SetHasWindow(false);
    return ok;
}

}  // namespace engine
