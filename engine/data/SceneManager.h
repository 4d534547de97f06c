#pragma once

// The active scene and scene changes.
//
// LoadScene(name) only records the request; the app applies it at the end of the frame, after
// the frame's destructions: the new file is read and built first (a bad file is refused and the
// current scene goes on), then the current scene is destroyed (every OnDestroy), then the new one
// is created (every OnCreate). Components that keep a class-wide slot therefore always end up
// pointing at the new scene's instance.
//
// Scene names are the files under assets/scenes/ without ".json"; anything else (a path, "..",
// a name with no file) is refused with an error on the error log.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Scene.h"

namespace engine {

class SceneManager {
public:
    static Scene* Active();
    // Empty while no scene is active.
    static const std::string& ActiveSceneName();

    // Takes effect at the end of the frame; the last request of a frame wins. False, with an
    // error logged, for a name that is not one of the scene files.
    static bool LoadScene(std::string_view name);
    static bool HasPendingLoad();
    static const std::string& PendingSceneName();

    // ---- for the app and tests ----
    // Loads now, replacing the active scene. On failure the active scene is kept and `error`
    // (when given) says why; the error is logged too.
    static bool LoadNow(std::string_view name, std::string* error = nullptr);
    // The end-of-frame step: applies the pending request, if any. False when a request was
    // refused (bad file); true otherwise.
    static bool ApplyPendingLoad();
    // Destroys the active scene (OnDestroy of everything created) and drops any pending request.
    static void Unload();

    // The scene names there are, sorted.
    static std::vector<std::string> SceneNames();
    // Why `name` cannot be loaded, or empty when it names a scene file.
    static std::string CheckSceneName(std::string_view name);
};

}  // namespace engine
