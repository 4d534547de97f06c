#pragma once

// Draws a scene with OpenGL 3.3 core (through libepoxy), straight into the window, or, when the
// frame is to be kept (a run that ends with a screenshot), into an offscreen target that is
// copied to the window; the kept frame can be read after the run has ended, whatever ended it.
// The copy costs a full-screen pass on a software rasteriser, so plain play does without it.
//
// Order within a frame: the shadow map of the main light; opaque meshes; lines; then
// transparent meshes, sprites and particle systems together, back to front; the debug overlay
// (when on); the user interface goes on top of that (the runner's ImGui pass).
//
// Needs a current GL context for everything but construction. Steady frames allocate nothing:
// every list and vertex buffer keeps its memory from frame to frame.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/RenderSettings.h"

namespace engine {

class Scene;

struct RenderStats {
    int drawCalls = 0;  // of the 3D picture, shadow map included (the UI is not counted)
    int triangles = 0;
    int shadowCasters = 0;  // meshes drawn into the shadow map, or given a blob on low
    int pixels = 0;         // of the 3D picture's target (the window's at scale 1)
    int meshes = 0;  // drawn: active, enabled, visible and in view
    int particles = 0;
    int lineSegments = 0;
    int sprites = 0;
};

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Builds shaders, meshes and the shadow map in the current context. False, with the reason,
    // when the context cannot run them.
    bool Init(std::string* error = nullptr);
    // Frees every GL object; the context must still be current. Safe to call twice.
    void Shutdown();
    bool Initialized() const;

    // Draw into an offscreen target that survives the swap (for screenshots). Off by default.
    void SetKeepFrame(bool on);
    bool KeepsFrame() const;
    // Quality preset and render scale (RenderSettings.h), from the next BeginFrame on.
    void SetSettings(const RenderSettings& settings);
    const RenderSettings& Settings() const;
    // Binds what the frame is drawn into, at this size (the target is made or resized as needed).
    // Below scale 1 the scene goes to a target of scale x the size, stretched by ResolveScene;
    // so it does at full scale when the window's framebuffer has no depth buffer (copied 1:1).
    void BeginFrame(int width, int height);
    // The 3D picture through Camera::Main() (just the background colour without a camera).
    // `alongside`, when given, runs once in the middle, after the scene's lists are made and
    // before any of its draws: with a shadow map that is while the rasteriser draws the map,
    // which the scene's first draw has to wait for. Work that needs no GL (laying out the
    // interface) is then done in time the frame would spend waiting.
    void RenderScene(Scene& scene, const std::function<void()>& alongside = {});
    // Gizmos commands and DebugLines, through the camera of the last RenderScene.
    void RenderOverlay();
    // After the scene and the overlay, before the UI: stretches the scene's own target to the
    // full size and binds the full-size target for the UI. Nothing to do without one.
    void ResolveScene();
    // True after BeginFrame when the scene goes to its own target, so that ResolveScene runs a
    // full-size pass over it that can take a tint (SetStretchTint).
    bool CanTintStretch() const;
    // A colour transform for the next ResolveScene's stretch (each channel times `mul`, plus
    // `add`): a full-screen dim folded into the pass that covers the window anyway, instead of
    // a blended layer of its own. Reset by every ResolveScene.
    void SetStretchTint(const float mul[3], const float add[3]);
    // With a kept frame, copies it to the window's framebuffer (0); otherwise nothing to do.
    void Present(int windowWidth, int windowHeight);
    // Waits until the GPU has done every command given so far (glFinish).
    static void WaitIdle();
    // The frame as RGBA rows top to bottom, alpha forced opaque: the kept frame at any time, or
    // the window's back buffer, which is only defined until the swap.
    bool ReadFrame(std::vector<std::uint8_t>& rgba, int& width, int& height);
    // Writes the last frame as a PNG; false with the reason.
    bool SaveFramePng(const std::string& path, std::string* error = nullptr);

    // GL texture of a sprite (cached); the white texture, with one error logged, for a sprite
    // that cannot be loaded.
    unsigned Texture(std::string_view sprite);

    const RenderStats& Stats() const;
    // GL_RENDERER and GL_VERSION of the current context.
    static std::string GlRendererName();
    static std::string GlVersionName();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
