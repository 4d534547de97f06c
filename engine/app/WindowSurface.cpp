#include "engine/app/WindowSurface.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "engine/app/GlDriverPreload.h"
#include "engine/app/WindowEvents.h"
#include "engine/core/ForkSafety.h"
#include "engine/core/Log.h"
#include "engine/core/Startup.h"
#include "engine/input/Input.h"
#include "engine/render/ProgramCache.h"
#include "engine/render/Screen.h"
#include "engine/render/UiHook.h"

namespace engine {
namespace {

// SDL's video and the GL driver are started once and kept for the life of the process. The Mesa
// drivers keep state until exit whatever we do, and unloading them leaves that state without a
// module to name (leak checkers then cannot tell it from ours); a second window, such as the
// headless snapshot after a run, also opens faster this way.
bool IsDriverWithoutDisplay(const char* driver) {
    return driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
}

// Whether this driver was asked for: by --offscreen, SDL_VIDEODRIVER, or the video hint.
bool DriverAsked(const char* driver, bool offscreen) {
    if (offscreen && SDL_strcmp(driver, "offscreen") == 0) return true;
    for (const char* named : {static_cast<const char*>(std::getenv("SDL_VIDEODRIVER")),
                              SDL_GetHint(SDL_HINT_VIDEODRIVER)})
        if (named && SDL_strstr(named, driver)) return true;
    return false;
}

std::string& VideoLine() {
    static std::string line;
    return line;
}

std::string NoDisplayMessage() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (x11 && *x11) return std::string("cannot open the display '") + x11 + "' named by DISPLAY";
    if (wayland && *wayland)
        return std::string("cannot open the display '") + wayland + "' named by WAYLAND_DISPLAY";
    return "there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
}

}  // namespace

bool WindowSurface::StartVideo(bool offscreen, std::string* error) {
    static bool started = false;
    if (started) return true;
    const auto begin = std::chrono::steady_clock::now();
    // Keep the desktop compositor running: a game window is not always fullscreen.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (offscreen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    const char* namedDriver = std::getenv("SDL_VIDEODRIVER");
    const char* hintDriver = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (!(namedDriver && *namedDriver) && !(hintDriver && *hintDriver)) {
        const char* x11 = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        const bool hasX11 = x11 && *x11, hasWayland = wayland && *wayland;
        if (!hasX11 && !hasWayland) {
            if (error) *error = NoDisplayMessage();
            return false;
        }
        // Only X named: SDL would also try Wayland, whose library prints its own complaint.
        if (!hasWayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    }
    if (kForkNeedsQuietThreads) {
        GlDriverPreload::Finish();
        ImGuiLayer::WaitPreparedFonts();
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
        if (error) {
            const char* why = SDL_GetError();
            *error = offscreen || DriverAsked("offscreen", false)
                         ? std::string("SDL could not start its video: ") + why
                         : NoDisplayMessage() + ": " + why;
        }
        return false;
    }
    // SDL tries its drivers in turn and ends on the offscreen one: a wrong DISPLAY would give a
    // window nobody sees, running for ever. Only a driver that was asked for may draw unseen.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (IsDriverWithoutDisplay(driver) && !DriverAsked(driver, offscreen)) {
        if (error) *error = NoDisplayMessage();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
        return false;
    }
    const auto sdlDone = std::chrono::steady_clock::now();
    // The driver may be loading on a thread of its own since the start; SDL's load below then
    // finds it loaded. Waiting here keeps the two loaders from racing for it.
    const GlDriverPreloadFacts& preload = GlDriverPreload::Finish();
    static bool preloadCounted = false;  // a start that failed after it may be tried again
    if (preload.started && !preloadCounted) Startup::AddAhead(StartupPhase::Video, preload.seconds);
    preloadCounted = true;
    if (SDL_GL_LoadLibrary(nullptr) != 0) {
        if (error) *error = std::string("SDL could not load OpenGL: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
        return false;
    }
    started = true;
    const auto end = std::chrono::steady_clock::now();
    Startup::Add(StartupPhase::Video, std::chrono::duration<double>(end - begin).count());
    char line[200];
    std::snprintf(line, sizeof line,
                  "video: SDL %.1f ms, the GL library %.1f ms (of which %.1f waiting for the "
                  "driver loaded ahead, %.1f ms, %zu files%s)",
                  std::chrono::duration<double, std::milli>(sdlDone - begin).count(),
                  std::chrono::duration<double, std::milli>(end - sdlDone).count(),
                  preload.waitSeconds * 1e3, preload.seconds * 1e3, preload.loaded.size(),
                  preload.driverSkipped ? "; not the driver: another GL vendor is installed" : "");
    // Said when the window opens: the video may start while the scene loads on another thread,
    // and the log is the game's, written from one thread at a time.
    VideoLine() = line;
    return true;
}

bool WindowSurface::Open(const WindowSettings& s, std::string* error) {
    if (window_) return true;
    auto fail = [&](const std::string& what) {
        if (error) *error = what;
        Close();
        return false;
    };
    using Clock = std::chrono::steady_clock;
    Clock::time_point mark = Clock::now();
    auto phase = [&mark](StartupPhase p) {
        const Clock::time_point now = Clock::now();
        Startup::Add(p, std::chrono::duration<double>(now - mark).count());
        mark = now;
    };
    if (!StartVideo(s.offscreen, error)) {
        Close();
        return false;
    }
    // StartVideo counts its own time: a window runner starts the video before it places the
    // window.
    if (!VideoLine().empty()) {
        Log::Debug(VideoLine());
        VideoLine().clear();
    }
    mark = Clock::now();

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Mesa's software rasteriser takes its fast path for plain textured rectangles (the stretch
    // of a scaled scene, the interface) only into a framebuffer without depth.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, s.depthBuffer ? 24 : 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, s.depthBuffer ? 8 : 0);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= s.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    if (s.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(s.title.c_str(), s.x ? *s.x : int(SDL_WINDOWPOS_CENTERED),
                               s.y ? *s.y : int(SDL_WINDOWPOS_CENTERED), s.width, s.height, flags);
    if (!window_) return fail(std::string("SDL could not open a window: ") + SDL_GetError());
    SDL_SetWindowMinimumSize(window_, 320, 240);
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) return fail(std::string("no OpenGL 3.3 core context: ") + SDL_GetError());
    SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));

    vsyncOn_ = false;
    if (s.vsync) {
        vsyncOn_ = SDL_GL_SetSwapInterval(1) == 0;
        if (!vsyncOn_) Log::Debug(std::string("vsync refused by the driver: ") + SDL_GetError());
    } else {
        SDL_GL_SetSwapInterval(0);
    }

    phase(StartupPhase::Window);
    std::string why;
    if (!renderer_.Init(&why)) return fail("renderer: " + why);  // adds its shaders and uploads
    mark = Clock::now();
    if (!imgui_.Init(window_, context_, renderer_, &why)) return fail("user interface: " + why);
    phase(StartupPhase::Ui);
    if (imgui_.Fonts().prepared) Startup::AddAhead(StartupPhase::Ui, imgui_.Fonts().bakeSeconds);
    const ProgramCache::Counts& programs = ProgramCache::Totals();
    char line[200];
    std::snprintf(line, sizeof line,
                  "shaders: %d programs from kept binaries, %d compiled (%d binaries refused, %d "
                  "written)%s",
                  programs.loaded, programs.compiled, programs.refused, programs.stored,
                  ProgramCache::Directory().empty() ? "; none kept: no data directory" : "");
    Log::Debug(line);
    input_.Open();
    UpdateSize();
    Screen::SetHasWindow(true);
    return true;
}

void WindowSurface::Close() {
    if (window_ && context_) SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
    input_.Close();
    imgui_.Shutdown();
    if (context_) renderer_.Shutdown();
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    context_ = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    if (window_) Screen::Reset();
    window_ = nullptr;
}

void WindowSurface::UpdateSize() {
    if (!window_) return;
    SDL_GL_GetDrawableSize(window_, &drawableW_, &drawableH_);
    SDL_GetWindowSize(window_, &windowW_, &windowH_);
    drawableW_ = std::max(drawableW_, 1);
    drawableH_ = std::max(drawableH_, 1);
    pixelScale_ =
        windowW_ > 0 ? static_cast<float>(drawableW_) / static_cast<float>(windowW_) : 1.0f;
    Screen::SetSize(drawableW_, drawableH_);
    Screen::SetPixelScale(pixelScale_);
}

bool WindowSurface::HasRealDisplay() {
    return SDL_WasInit(SDL_INIT_VIDEO) && !IsDriverWithoutDisplay(SDL_GetCurrentVideoDriver());
}

void WindowSurface::UsableDisplayArea(int& x, int& y, int& width, int& height) {
    SDL_Rect r{0, 0, 0, 0};
    if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetDisplayUsableBounds(0, &r) != 0) r = {0, 0, 0, 0};
    x = r.x;
    y = r.y;
    width = r.w;
    height = r.h;
}

bool WindowSurface::IsFullscreen() const {
    return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

bool WindowSurface::IsMinimized() const {
    return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0;
}

void WindowSurface::GetPlace(int& x, int& y, int& width, int& height) const {
    x = y = width = height = 0;
    if (!window_) return;
    SDL_GetWindowPosition(window_, &x, &y);
    SDL_GetWindowSize(window_, &width, &height);
}

void WindowSurface::ToggleFullscreen() {
    if (!window_) return;
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    if (SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
        Log::Error(std::string("fullscreen could not be switched: ") + SDL_GetError());
    UpdateSize();
}

bool WindowSurface::HandleEvent(const SDL_Event& e) {
    imgui_.ProcessEvent(e);
    input_.Feed(e, pixelScale_, drawableW_, drawableH_);
    if (e.type == SDL_QUIT) {
        WindowEvents::Raise({WindowEventKind::CloseRequested, drawableW_, drawableH_});
        return false;
    }
    if (e.type != SDL_WINDOWEVENT || e.window.windowID != SDL_GetWindowID(window_)) return true;
    auto raise = [&](WindowEventKind k) {
        Log::Debug(std::string("window: ") + WindowEventName(k));
        WindowEvents::Raise({k, drawableW_, drawableH_});
    };
    switch (e.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
            raise(WindowEventKind::Shown);
            break;
        case SDL_WINDOWEVENT_HIDDEN:
            raise(WindowEventKind::Hidden);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            raise(WindowEventKind::Minimized);
            break;
        case SDL_WINDOWEVENT_RESTORED:
            raise(WindowEventKind::Restored);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            raise(WindowEventKind::FocusGained);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            raise(WindowEventKind::FocusLost);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            UpdateSize();
            // Resizes come in bursts while a window edge is dragged: raised, not logged.
            WindowEvents::Raise({WindowEventKind::Resized, drawableW_, drawableH_});
            break;
        case SDL_WINDOWEVENT_CLOSE:
            raise(WindowEventKind::CloseRequested);
            return false;
        default:
            break;
    }
    return true;
}

bool WindowSurface::HandleOwnEvent(const SDL_Event& e) {
    imgui_.ProcessEvent(e);
    if (e.type == SDL_QUIT) return false;
    if (e.type != SDL_WINDOWEVENT || e.window.windowID != SDL_GetWindowID(window_)) return true;
    if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) UpdateSize();
    return e.window.event != SDL_WINDOWEVENT_CLOSE;
}

void WindowSurface::LayOutInterface() {
    // The UI is laid out before the stretch, so that a full-screen dim it asks for goes into
    // that pass rather than a blended layer over every pixel.
    UiDrawHook::BeginCovers(renderer_.CanTintStretch());
    imgui_.LayOutFrame(drawableW_, drawableH_, pixelScale_);
    interfaceLaidOut_ = true;
}

void WindowSurface::RenderScene(Scene& scene) {
    if (!window_) return;
    renderer_.BeginFrame(drawableW_, drawableH_);
    // Laid out while the rasteriser draws the shadow map, which the scene waits for.
    renderer_.RenderScene(scene, [this] { LayOutInterface(); });
}

void WindowSurface::FinishFrame() {
    if (!window_) return;
    renderer_.RenderOverlay();
    if (!interfaceLaidOut_) LayOutInterface();
    interfaceLaidOut_ = false;
    imgui_.EndFrame(overlayText_);
    const UiDrawHook::ColorTransform& covers = UiDrawHook::Covers();
    renderer_.SetStretchTint(covers.mul, covers.add);
    renderer_.ResolveScene();
    UiDrawHook::BeginCovers(false);
    imgui_.SubmitFrame();
    renderer_.Present(drawableW_, drawableH_);
}

void WindowSurface::Swap() {
    if (window_) SDL_GL_SwapWindow(window_);
}

int WindowSurface::RefreshRate() const {
    SDL_DisplayMode mode{};
    if (window_ && SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0)
        return mode.refresh_rate;
    return 60;
}

const char* WindowSurface::VideoDriver() const {
    const char* d = SDL_GetCurrentVideoDriver();
    return d ? d : "none";
}

}  // namespace engine
