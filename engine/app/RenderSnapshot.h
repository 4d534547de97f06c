#pragma once

// One picture of a scene without a visible window: a hidden window on SDL's offscreen driver
// (EGL, no X server needed) unless SDL_VIDEODRIVER says otherwise. The headless runner uses it
// for --screenshot: the run itself draws nothing; the final state is drawn once at the end.

#include <string>

namespace engine {

class Scene;

// Draws `scene` (picture, overlay when on, user interface) at width x height pixels and writes
// it as PNG. False with the reason in `error`.
bool RenderSnapshot(Scene& scene, const std::string& path, int width, int height,
                    std::string* error = nullptr);

}  // namespace engine
