#pragma once

// An SDL2 window with an OpenGL 3.3 core context, the renderer and the ImGui layer on it, and the
// SDL event feed into Input. Used by the window runner (a visible window) and by the headless
// snapshot (a hidden one, on SDL's offscreen EGL driver when there is no display).

#include <memory>
#include <optional>
#include <string>

#include "engine/input/SdlInput.h"
#include "engine/render/ImGuiLayer.h"
#include "engine/render/Renderer.h"

struct SDL_Window;
union SDL_Event;

namespace engine {

class Scene;

struct WindowSettings {
    std::string title = "Ball Arena";
    int width = 1280;  // window points
    int height = 720;
    bool vsync = true;
    bool fullscreen = false;
    bool hidden = false;
    // SDL's offscreen driver (no display needed). Without it, a display that cannot be opened
    // is an error, never a silent fall back to an invisible window.
    bool offscreen = false;
    // Depth and stencil in the window's framebuffer, so that a scene at full scale is drawn
    // straight into it. Without them the scene always goes through a target of its own and a
    // copy, which costs a little at full scale but makes the stretch and the interface over a
    // scaled scene much cheaper on a software rasteriser.
    bool depthBuffer = true;
    // Where the window goes, in desktop points; none: centred on the first display.
    std::optional<int> x, y;
};

class WindowSurface {
public:
    WindowSurface() = default;
    ~WindowSurface() { Close(); }
    WindowSurface(const WindowSurface&) = delete;
    WindowSurface& operator=(const WindowSurface&) = delete;

    // Starts SDL's video once per process (Open does it too). False, with `error` set, when the
    // display cannot be opened; the offscreen driver only when `offscreen` or SDL_VIDEODRIVER
    // asks for it.
    static bool StartVideo(bool offscreen, std::string* error = nullptr);
    // True when the video driver draws to a real display (not the offscreen or dummy one).
    static bool HasRealDisplay();
    // The first display's usable area in desktop points (x, y, width, height); zeros when SDL
    // cannot tell.
    static void UsableDisplayArea(int& x, int& y, int& width, int& height);

    // SDL video and game controllers, the window, the context, the renderer, ImGui. On failure
    // everything made so far is undone and `error` says what failed.
    bool Open(const WindowSettings& settings, std::string* error = nullptr);
    void Close();
    bool IsOpen() const { return window_ != nullptr; }

    // Input, ImGui and window events from one SDL event. False when it asks the run to end.
    bool HandleEvent(const SDL_Event& e);
    // The same event for the window alone (its size, the interface layer), not for the game:
    // no input, no window events. False when it asks the run to end (closed).
    bool HandleOwnEvent(const SDL_Event& e);
    // Reads the drawable size into Screen (call after resizes; Open does it once).
    void UpdateSize();
    void ToggleFullscreen();
    bool IsFullscreen() const;
    bool IsMinimized() const;
    // The window's place and size in desktop points.
    void GetPlace(int& x, int& y, int& width, int& height) const;

    // The frame: BeginFrame + RenderScene, the interface laid out in the middle of it; then the
    // overlay, the scene stretched to the window (at a render scale below 1), the UI at full
    // resolution, the kept frame copied out; then the swap. FinishFrame without RenderScene
    // lays the interface out itself.
    void RenderScene(Scene& scene);
    void FinishFrame();
    void Swap();
    // Text drawn in the bottom right corner over everything (the live frame figures); null: none.
    // The text must live until the next FinishFrame.
    void SetOverlayText(const char* text) { overlayText_ = text; }

    Renderer& GetRenderer() { return renderer_; }
    const ImGuiLayer& Interface() const { return imgui_; }
    SDL_Window* Window() const { return window_; }
    int DrawableWidth() const { return drawableW_; }
    int DrawableHeight() const { return drawableH_; }
    // The swap interval actually in effect (vsync can be refused by the driver).
    bool VsyncOn() const { return vsyncOn_; }
    // Display refresh in Hz (60 when SDL does not know).
    int RefreshRate() const;
    const char* VideoDriver() const;

private:
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    Renderer renderer_;
    ImGuiLayer imgui_;
    SdlInputFeed input_;
    int drawableW_ = 0, drawableH_ = 0;
    int windowW_ = 0, windowH_ = 0;
    float pixelScale_ = 1.0f;
    bool vsyncOn_ = false;
    const char* overlayText_ = nullptr;
    bool interfaceLaidOut_ = false;  // by RenderScene, for the next FinishFrame

    void LayOutInterface();
};

}  // namespace engine
