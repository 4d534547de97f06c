/*
 * Holds one active scene and at most one waiting scene name in a single shared state, and swaps
 * scenes on request. LoadScene only checks and records a name; ApplyPendingLoad later takes it and
 * passes it to LoadNow. LoadNow builds the new scene completely before Replace destroys the old
 * one, so a file that fails to load leaves the running scene in place.
 */
#include "engine/data/SceneManager.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/data/Assets.h"
#include "engine/data/SceneLoader.h"

namespace engine {
namespace {

struct State {
    std::unique_ptr<Scene> active;
    std::string activeName;
    std::string pendingName;
    bool pending = false;
};

State& S() {
    static State state;
    return state;
}

// The new scene replaces the old one: old destroyed first, so its OnDestroys run before the new
// OnCreates and nothing of the old scene sees the new one half made.
void Replace(LoadResult& loaded, std::string name) {
    State& s = S();
    s.active.reset();
    s.active = std::move(loaded.scene);
    s.activeName = std::move(name);
    // Runs after the scene and its name are stored, so an OnCreate that asks for the active scene
    // gets the new one.
    if (s.active->IsLoading()) s.active->FinishLoad();
}

}  // namespace

Scene* SceneManager::Active() { return S().active.get(); }
const std::string& SceneManager::ActiveSceneName() { return S().activeName; }
bool SceneManager::HasPendingLoad() { return S().pending; }
const std::string& SceneManager::PendingSceneName() { return S().pendingName; }

std::vector<std::string> SceneManager::SceneNames() {
    std::vector<std::string> names;
    std::error_code ec;
    // With an error code a missing folder yields an empty list instead of an exception.
    std::filesystem::directory_iterator it(Assets::Root() + "/scenes", ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path& p = it->path();
        // Kept apart from ec, so an entry whose type can't be read is skipped without ending the
        // loop.
        std::error_code typeError;
        if (p.extension() == ".json" && it->is_regular_file(typeError))
            names.push_back(p.stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Returns an empty string when the file exists, else the message to show; the file's contents are
// not read here.
std::string SceneManager::CheckSceneName(std::string_view name) {
    std::string quoted = "\"";
    quoted.append(name).append("\"");
    const std::string folder = Assets::Root() + "/scenes/";
    if (!Assets::IsPlainName(name))
        return "scene " + quoted + " is not a scene name: scene names are the files of " + folder +
               " without .json (no path, slash or \"..\")";
    std::vector<std::string> names = SceneNames();
    if (std::find(names.begin(), names.end(), name) != names.end()) return {};
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
    return "no scene " + quoted + " in " + folder +
           " (there are: " + (list.empty() ? "none" : list) + ")";
}

bool SceneManager::LoadScene(std::string_view name) {
    if (std::string why = CheckSceneName(name); !why.empty()) {
        Log::Error("LoadScene: " + why);
        return false;
    }
    // A second request before the first is applied overwrites it, while a refused name leaves it
    // waiting.
    S().pendingName = std::string(name);
    S().pending = true;
    return true;
}

bool SceneManager::LoadNow(std::string_view name, std::string* error) {
    std::string why = CheckSceneName(name);
    LoadResult loaded;
    if (why.empty()) {
        // Stops at Built because Created would run the new OnCreates while the old scene is still
        // active.
        loaded = SceneLoader::Load(name, LoadStage::Built);
        why = loaded.error;
    }
    if (!why.empty()) {
        Log::Error("cannot load scene \"" + std::string(name) + "\": " + why);
        if (error) *error = why;
        return false;
    }
    Replace(loaded, std::string(name));
    return true;
}

bool SceneManager::ApplyPendingLoad() {
    State& s = S();
    if (!s.pending) return true;
    // Cleared first: a request made while this one is applied (an OnCreate or OnDestroy asking
    // for another scene) waits for the next frame's end.
    s.pending = false;
    // Moved to a local because hooks run inside LoadNow may call LoadScene, which rewrites
    // pendingName.
    std::string name = std::move(s.pendingName);
    s.pendingName.clear();
    return LoadNow(name);
}

void SceneManager::Unload() {
    State& s = S();
    s.pending = false;
    s.pendingName.clear();
    s.active.reset();
    s.activeName.clear();
}

}  // namespace engine
