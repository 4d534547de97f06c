#include "engine/app/WindowRunner.h"

#include <SDL.h>

#include <algorithm>

#include "engine/app/App.h"
#include "engine/app/WindowEvents.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/render/Screen.h"

namespace engine {

int WindowRunner::Run(App& app) {
    WindowSurface surface;
    std::string error;
    if (!surface.Open(options_.window, &error)) {
        Log::Error("window: " + error +
                   " (run with --headless, or set SDL_VIDEODRIVER=offscreen for no display)");
        return 1;
    }
    Log::Debug("window: " + std::string(surface.VideoDriver()) + ", " + Renderer::GlRendererName() +
               ", OpenGL " + Renderer::GlVersionName() +
               (surface.VsyncOn() ? ", vsync" : ", no vsync"));
    WindowEvents::ResetState();
    // Only a run that ends in a screenshot pays for keeping each frame past its swap.
    surface.GetRenderer().SetKeepFrame(!options_.screenshot.empty());

    FrameHooks& hooks = app.Hooks();
    const FrameHooks saved = hooks;
    hooks.input = [&] {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (!surface.HandleEvent(e)) app.RequestQuit();
        if (Input::GetKeyDown(Key::F11)) surface.ToggleFullscreen();
        // After the window's events: an input script or the autopilot set their hook before the
        // run.
        if (saved.input) saved.input();
    };
    hooks.render = [&](Scene& scene) {
        surface.RenderScene(scene);
        if (saved.render) saved.render(scene);
    };
    hooks.renderOverlay = [&](Scene& scene) {
        if (saved.renderOverlay) saved.renderOverlay(scene);
        surface.FinishFrame();
    };

    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    const double period = 1.0 / std::max(surface.RefreshRate(), 1);
    Uint64 last = SDL_GetPerformanceCounter();
    float delta =
        options_.fixedFrameTime > 0.0f ? options_.fixedFrameTime : static_cast<float>(period);
    while (!app.Done()) {
        app.Frame(delta);
        // Where vsync does not block (a virtual display, a driver that refused it) the loop would
        // spin; wait out the rest of the display period instead.
        Uint64 now = SDL_GetPerformanceCounter();
        double elapsed = static_cast<double>(now - last) / freq;
        if (options_.window.vsync && elapsed < period - 0.001) {
            SDL_Delay(static_cast<Uint32>((period - elapsed) * 1000.0));
            now = SDL_GetPerformanceCounter();
            elapsed = static_cast<double>(now - last) / freq;
        }
        last = now;
        delta = options_.fixedFrameTime > 0.0f
                    ? options_.fixedFrameTime
                    : static_cast<float>(std::min<double>(elapsed, options_.maxFrameTime));
    }

    int status = 0;
    if (!options_.screenshot.empty()) {
        if (surface.GetRenderer().SaveFramePng(options_.screenshot, &error)) {
            app.SetScreenshotWritten();
            Log::Debug("screenshot written to " + options_.screenshot);
        } else {
            Log::Error("--screenshot: " + error);
            status = 1;
        }
    }
    hooks = saved;
    surface.Close();
    return status;
}

}  // namespace engine
