#pragma once

// The debug overlay: Gizmos commands recorded by every OnDrawOverlay, and DebugLines, drawn over
// the picture. Off by default; F3 toggles it. Both runners call RunPass after the frame's game
// hooks and EndFrame after drawing, so the commands exist (for tests) with or without a window.

namespace engine {

class Scene;

class DebugOverlay {
public:
    static bool Enabled() { return enabled_; }
    static void SetEnabled(bool on) { enabled_ = on; }
    static void Toggle() { enabled_ = !enabled_; }

    // F3 went down this frame: toggle. Then, when on, a fresh Gizmos pass with every
    // OnDrawOverlay of the scene.
    static void RunPass(Scene& scene);
    // After drawing: drops the debug lines whose time is over.
    static void EndFrame();

private:
    static inline bool enabled_ = false;
};

}  // namespace engine
