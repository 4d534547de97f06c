#include "engine/app/WindowRunner.h"

#include <SDL.h>

#include <algorithm>
#include <optional>
#include <string>

#include "engine/app/App.h"
#include "engine/app/InputScript.h"
#include "engine/app/WindowEvents.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/input/SdlVirtualPad.h"
#include "engine/render/AutoRenderScale.h"
#include "engine/render/DebugOverlay.h"
#include "engine/render/ImGuiLayer.h"
#include "engine/render/ProgramCache.h"
#include "engine/render/Screen.h"
#include "engine/store/Settings.h"

namespace engine {
namespace {

// Sleeps until `deadline` (a performance counter value): whole milliseconds with SDL_Delay,
// the last one by yielding, since SDL_Delay may oversleep by a millisecond or more.
void WaitUntil(Uint64 deadline, double freq) {
    for (;;) {
        const Uint64 now = SDL_GetPerformanceCounter();
        if (now >= deadline) return;
        const double left = static_cast<double>(deadline - now) / freq;
        if (left > 0.002)
            SDL_Delay(static_cast<Uint32>((left - 0.001) * 1000.0));
        else
            SDL_Delay(0);
    }
}

constexpr const char* kWindowSection = "window";

class VirtualScriptPad final : public ScriptPad {
public:
    SdlVirtualPad pad;
    void SetButton(GamepadButton b, bool down) override { pad.SetButton(b, down); }
    void SetStick(Vector2 raw) override { pad.SetStick(raw); }
};

// Sleeps on the window's events for at most `timeoutMs`, then hands each waiting one to
// `handle`; a false answer means the window was closed.
template <class Handle>
void WaitOnEvents(int timeoutMs, App& app, Handle handle) {
    SDL_Event e;
    if (!SDL_WaitEventTimeout(&e, timeoutMs)) return;
    do {
        if (!handle(e)) app.RequestQuit();
    } while (SDL_PollEvent(&e));
}

}  // namespace

int PixelsToPoints(int pixels, float pixelScale) {
    const double scale = pixelScale > 0.0f ? pixelScale : 1.0f;
    return static_cast<int>(std::clamp(pixels / scale + 0.5, 1.0, 16384.0));
}

int WindowRunner::Run(App& app) {
    // The font atlas needs no GL: it is rasterised while SDL loads the GL driver and makes the
    // context, which take longer, and the surface's interface takes it when it starts.
    ImGuiLayer::PrepareFonts();
    // The linked programs are kept with the player's data, so that the next start compiles none.
    ProgramCache::SetDirectory(App::DataDir().empty() ? std::string()
                                                      : App::DataDir() + "/gl-programs");
    WindowSurface surface;
    std::string error;
    WindowSettings settings = options_.window;
    // A source's frames are paced by their own durations; a blocking swap would add to them.
    if (options_.source) settings.vsync = false;
    // A scene that may be drawn below full scale goes through a target of its own anyway; the
    // window then needs no depth, and the passes over it are far cheaper without.
    settings.depthBuffer = !options_.autoScale && options_.render.scale >= 0.999f;
    if (!WindowSurface::StartVideo(settings.offscreen, &error)) {
        Log::Error("window: " + error + "; run with --headless, or --offscreen, for no display");
        return 1;
    }
    WindowFrameSource* source = options_.source;
    // An offscreen surface has no display to fit nor a place worth remembering; a window sized
    // by its source leaves nothing of the viewer's to remember either.
    const bool remember = options_.remember && WindowSurface::HasRealDisplay() && !source;
    if (WindowSurface::HasRealDisplay() || options_.request.width) {
        WindowRect usable;
        WindowSurface::UsableDisplayArea(usable.x, usable.y, usable.width, usable.height);
        std::optional<RememberedWindow> remembered;
        if (remember) remembered = ReadRememberedWindow(Settings::Section(kWindowSection));
        const WindowPlacement place = PlaceWindow(options_.request, remembered, usable);
        settings.width = place.rect.width;
        settings.height = place.rect.height;
        if (!place.centred) {
            settings.x = place.rect.x;
            settings.y = place.rect.y;
        }
        settings.fullscreen = settings.fullscreen || place.fullscreen;
    } else {
        settings.fullscreen = settings.fullscreen || options_.request.fullscreen;
    }
    if (!surface.Open(settings, &error)) {
        Log::Error("window: " + error + "; run with --headless, or --offscreen, for no display");
        return 1;
    }
    // The size and place to remember are the last ones seen while windowed: a fullscreen window
    // returns to them.
    RememberedWindow windowed;
    windowed.rect = {settings.x.value_or(0), settings.y.value_or(0), settings.width,
                     settings.height};
    auto notePlace = [&] {
        if (surface.IsFullscreen() || surface.IsMinimized()) return;
        surface.GetPlace(windowed.rect.x, windowed.rect.y, windowed.rect.width,
                         windowed.rect.height);
    };
    notePlace();
    windowWidth_ = settings.width;
    windowHeight_ = settings.height;
    glRenderer_ = Renderer::GlRendererName();
    Log::Debug("window: " + std::string(surface.VideoDriver()) + ", " + glRenderer_ +
               ", OpenGL " + Renderer::GlVersionName() +
               (surface.VsyncOn() ? ", vsync" : ", no vsync"));
    WindowEvents::ResetState();
    // Only a run that ends in a screenshot pays for keeping each frame past its swap.
    surface.GetRenderer().SetKeepFrame(!options_.screenshot.empty());
    std::optional<AutoRenderScale> autoScale;
    if (options_.autoScale) autoScale.emplace(options_.render.quality);
    surface.GetRenderer().SetSettings(autoScale ? autoScale->Current() : options_.render);

    // The size the window was last asked to take for its source (in pixels), so a window manager
    // that keeps another size is asked once per change, not every frame.
    int askedWidth = 0, askedHeight = 0;
    auto showSourceScreen = [&] {
        const int w = source->ScreenWidth(), h = source->ScreenHeight();
        const float scale = source->ScreenPixelScale();
        if ((w != askedWidth || h != askedHeight) &&
            (w != surface.DrawableWidth() || h != surface.DrawableHeight())) {
            SDL_SetWindowSize(surface.Window(), PixelsToPoints(w, scale), PixelsToPoints(h, scale));
            surface.UpdateSize();
        }
        askedWidth = w;
        askedHeight = h;
        // The game lays out and picks on the source's screen whatever size the window got.
        Screen::SetSize(w, h);
        Screen::SetPixelScale(scale);
    };
    if (source) {
        SDL_SetWindowResizable(surface.Window(), SDL_FALSE);
        showSourceScreen();
    }

    WindowRunObserver* observer = options_.observer;
    // Plugged in before the first frame, so the game has seen it arrive before any line fires.
    VirtualScriptPad scriptPad;
    InputScript* script = options_.script;
    // A source feeds the game itself: the script's pad lines then go straight to the game, as
    // in the headless replay.
    if (script && script->UsesPad() && !observer && !source) {
        if (scriptPad.pad.Attach(&error)) {
            script->SetPad(&scriptPad);
            Log::Debug("window: the input script's pad lines go through a virtual SDL pad");
        } else {
            Log::Error("window: " + error + "; the input script's pad lines go straight to the game");
        }
    }
    if (observer)
        observer->WindowOpened(surface.DrawableWidth(), surface.DrawableHeight(),
                               Screen::PixelScale());

    FrameHooks& hooks = app.Hooks();
    const FrameHooks saved = hooks;
    hooks.input = [&] {
        if (source) {
            SDL_Event e;
            while (SDL_PollEvent(&e))
                if (!surface.HandleOwnEvent(e)) app.RequestQuit();
            showSourceScreen();
            source->FeedFrame(app);
            showSourceScreen();  // a resize it fed
            if (saved.input) saved.input();
            return;
        }
        if (observer) observer->EventsBegin();
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (!surface.HandleEvent(e)) app.RequestQuit();
        if (observer) observer->EventsEnd();
        if (Input::GetKeyDown(Key::F11)) {
            notePlace();
            surface.ToggleFullscreen();
        }
        // After the window's events: an input script or the autopilot set their hook before the
        // run.
        if (saved.input) saved.input();
    };
    hooks.render = [&](Scene& scene) {
        surface.RenderScene(scene);
        if (saved.render) saved.render(scene);
    };
    std::string overlay;
    overlay.reserve(512);
    std::uint64_t overlayFrame = 0;
    hooks.renderOverlay = [&](Scene& scene) {
        if (saved.renderOverlay) saved.renderOverlay(scene);
        // The live figures change every quarter second: readable, and cheap.
        if (DebugOverlay::Enabled() && app.FramesRun() >= overlayFrame) {
            app.Frames().FormatLive(overlay);
            const RenderSettings& s = surface.GetRenderer().Settings();
            char line[96];
            std::snprintf(line, sizeof line, "\n%s, scale %.2f%s", RenderQualityName(s.quality),
                          s.scale, autoScale ? " (auto)" : "");
            overlay += line;
            overlayFrame = app.FramesRun() + 15;
        }
        surface.SetOverlayText(DebugOverlay::Enabled() ? overlay.c_str() : nullptr);
        surface.FinishFrame();
        const RenderStats& st = surface.GetRenderer().Stats();
        FrameDrawCounts counts;
        counts.drawCalls = static_cast<std::uint32_t>(st.drawCalls);
        counts.triangles = static_cast<std::uint32_t>(st.triangles);
        counts.shadowCasters = static_cast<std::uint32_t>(st.shadowCasters);
        counts.pixels = static_cast<std::uint32_t>(st.pixels);
        counts.uiDraws = static_cast<std::uint32_t>(surface.Interface().LastFrame().draws);
        counts.uiTextures = static_cast<std::uint32_t>(surface.Interface().LastFrame().textures);
        app.SetFrameDrawCounts(counts);
    };
    // With vsync the swap may wait for the display: the automatic scale then judges the frame up
    // to the swap, with the GPU's queue drained first so that its work is in that part.
    const bool swapMayWait = surface.VsyncOn();
    const bool drainBeforeSwap = autoScale && swapMayWait;
    if (autoScale) autoScaleMeasure_ = swapMayWait ? "to the swap" : "whole frame";
    Uint64 swapStart = 0, swapEnd = 0;
    hooks.present = [&] {
        if (drainBeforeSwap) Renderer::WaitIdle();
        swapStart = SDL_GetPerformanceCounter();
        surface.Swap();
        swapEnd = SDL_GetPerformanceCounter();
        if (saved.present) saved.present();
    };

    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    const double displayPeriod = 1.0 / std::max(surface.RefreshRate(), 1);
    // The shortest time from one frame's start to the next; 0: none.
    double period = 0.0;
    if (options_.window.vsync) period = displayPeriod;
    if (options_.maxFps > 0) period = std::max(period, 1.0 / options_.maxFps);
    Uint64 last = SDL_GetPerformanceCounter();
    float delta = options_.fixedFrameTime > 0.0f ? options_.fixedFrameTime
                                                 : static_cast<float>(period > 0 ? period
                                                                                 : displayPeriod);
    bool asleep = false;
    while (!app.Done()) {
        if (source) {
            if (!source->HasFrame()) break;
            // The viewer hid or minimised the window: the frames wait for it, as they are the
            // recording's and none may be skipped.
            if (SDL_GetWindowFlags(surface.Window()) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) {
                WaitOnEvents(options_.hiddenWaitMs, app,
                             [&](const SDL_Event& e) { return surface.HandleOwnEvent(e); });
                last = SDL_GetPerformanceCounter();
                continue;
            }
            delta = source->NextDelta();
        }
        // A recorded run keeps its frames while hidden: every event must land in a recorded
        // frame for the replay, which has no window to hide, to play the same match.
        if (!WindowEvents::Visible() && !observer && !source) {
            // Minimised or hidden: wait on the window's events, draw nothing, run no frame. The
            // frame count in the two lines lets a tester see that none ran in between.
            if (!asleep) {
                asleep = true;
                Log::Debug("window: not visible, asleep after frame " +
                           std::to_string(app.FramesRun()));
            }
            WaitOnEvents(options_.hiddenWaitMs, app,
                         [&](const SDL_Event& e) { return surface.HandleEvent(e); });
            last = SDL_GetPerformanceCounter();
            continue;
        }
        if (asleep) {
            asleep = false;
            Log::Debug("window: visible, awake after frame " + std::to_string(app.FramesRun()));
        }
        notePlace();
        if (observer) observer->FrameBegins(delta);
        app.Frame(delta);
        if (source) source->FrameDone();
        Uint64 now = SDL_GetPerformanceCounter();
        const double work = static_cast<double>(now - last) / freq;
        if (autoScale) {
            const bool swapped = swapStart >= last && swapEnd >= swapStart && now >= swapEnd;
            const double swapMs = swapped ? static_cast<double>(swapEnd - swapStart) / freq * 1e3 : 0;
            const double otherMs = work * 1e3 - swapMs;
            if (autoScale->AddFrame(AutoRenderScale::FrameWorkMs(
                    static_cast<float>(otherMs), static_cast<float>(swapMs), swapMayWait))) {
                surface.GetRenderer().SetSettings(autoScale->Current());
                if (scaleSteps_.size() < kScaleStepsKept)
                    scaleSteps_.push_back({app.FramesRun(), autoScale->Current()});
            }
        }
        // A blocking vsync has already waited; this waits only where the swap did not. A source's
        // frame lasts what the source says the next one's time is.
        const double wait =
            source ? (source->HasFrame() ? static_cast<double>(source->NextDelta()) : 0.0) : period;
        if (wait > 0.0 && work < wait - 0.0005) {
            WaitUntil(last + static_cast<Uint64>(wait * freq), freq);
            now = SDL_GetPerformanceCounter();
        }
        const double elapsed = static_cast<double>(now - last) / freq;
        last = now;
        delta = options_.fixedFrameTime > 0.0f
                    ? options_.fixedFrameTime
                    : static_cast<float>(std::min<double>(elapsed, options_.maxFrameTime));
    }
    finalRender_ = surface.GetRenderer().Settings();
    scaleChanges_ = autoScale ? autoScale->Changes() : 0;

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
    if (script) script->SetPad(nullptr);
    scriptPad.pad.Detach();
    if (remember) {
        notePlace();
        windowed.fullscreen = surface.IsFullscreen();
        Settings::SetSection(kWindowSection, WriteRememberedWindow(windowed));
    }
    surface.Close();
    return status;
}

}  // namespace engine
