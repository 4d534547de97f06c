#pragma once

// Scene and template files (assets/scenes/NAME.json, assets/templates/NAME.json) turned into
// scene objects through Registry::Instance().
//
// A load runs in two passes: first every object and component of the file is made (no hook runs),
// then the fields are read, so that a reference may name any object of the file, before or after
// it. Only a file that read without a single error is created (Scene::FinishLoad: every OnCreate
// in scene order, then the OnStarts before the first frame). A bad file is refused with one line
// naming the file, the JSON path of the bad value, what was expected and what was found; nothing
// of it has run.
//
// References: an object's "id" (unique within its file), else a path of names starting at one of
// the file's root objects ("Player/Model/Hand"; a template's one root object is its file's root).
// Inside a template references resolve within the template, so every copy points at its own parts.
//
// Templates are read once per process and cached by file. The first load of a template also builds
// it once into a scene of its own that is never created, so that its errors surface when the scene
// that uses it loads, not in the middle of a match when the game copies it. That build is kept as
// the template's original: a copy makes the same objects and components and takes the original's
// field values (already parsed, converted and resolved; references pointed at the copy's own
// parts), instead of reading the JSON again. Clearing the cache drops the originals; a template
// still held then is read from its JSON for every copy.

#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Scene.h"

namespace engine {

struct [[nodiscard]] LoadResult {
    std::unique_ptr<Scene> scene;
    // Empty on success; otherwise the one line that says what to fix.
    std::string error;
    explicit operator bool() const { return scene != nullptr; }
};

struct [[nodiscard]] TemplateResult {
    Template asset;
    std::string error;
    explicit operator bool() const { return asset != nullptr; }
};

enum class LoadStage {
    Created,  // FinishLoad has run: every OnCreate of the scene is done
    Built,    // objects and fields are in place, nothing created yet; the caller calls FinishLoad
};

class SceneLoader {
public:
    // assets/scenes/NAME.json. The name must be a plain name (no path, no ".."); the Scene is
    // named after it.
    static LoadResult Load(std::string_view name, LoadStage stage = LoadStage::Created);
    // The same from JSON text; `file` names the source in error messages.
    static LoadResult LoadText(std::string_view json, std::string sceneName, std::string file,
                               LoadStage stage = LoadStage::Created);

    // assets/templates/NAME.json, from the cache when it was loaded before.
    static TemplateResult LoadTemplate(std::string_view name);
    // Forgets every cached template (tests that rewrite template files; copies already made and
    // templates held by components stay valid).
    static void ClearTemplateCache();

    // A copy of a template file read from its JSON as a scene load reads it (objects built, nothing
    // created), whether or not the template keeps an original: what a copy from the original must
    // equal. Null for a template that is not a file's.
    static SceneObject* BuildTemplateFromJson(const Template& t, Scene& scene);
    // Whether `t` makes its copies from a kept original.
    static bool TemplateHasOriginal(const Template& t);
    // Whether two object trees are the same as scene data sees them: names, tags, layers, active
    // flags, local placements (by bits), components in order with their types, enabled flags and
    // every registered field (floats by bits, references to the tree's own parts by their place in
    // it, templates by identity). On a difference, `why` says where.
    static bool SameObjects(const SceneObject& a, const SceneObject& b, std::string* why = nullptr);
};

}  // namespace engine
