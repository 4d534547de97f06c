/*
 * Keeps an object's active state and components in step with its scene. SetActive flips the
 * object's own flag, pushes the result down the transform tree, then has the scene create the
 * subtree if the object woke. AttachComponent links a component to its object before storing it.
 * While the scene is loading, neither creates anything.
 */
#include "engine/core/SceneObject.h"

#include <typeindex>
#include <unordered_map>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"

namespace engine {

std::uint32_t detail::ComponentTypeIndex(const std::type_info& type) {
    static std::unordered_map<std::type_index, std::uint32_t> indices;
    // The size is read before the insertion, so the first type gets 0 and the next 1; a known type
    // keeps its number.
    return indices.try_emplace(type, static_cast<std::uint32_t>(indices.size())).first->second;
}

SceneObject::SceneObject(Scene& scene, std::string name) : scene_(&scene), name_(std::move(name)) {}

SceneObject::~SceneObject() { life_->alive = false; }

bool SceneObject::SetLayer(int layer) {
    if (layer < 0 || layer > 31) {
        Log::Error("layer " + std::to_string(layer) + " of '" + name_ +
                   "' is outside 0..31; kept " + std::to_string(layer_));
        return false;
    }
    layer_ = layer;
    return true;
}

void SceneObject::UpdateActiveInHierarchy(bool parentActive) {
    bool now = parentActive && activeSelf_;
    // Children derive their state from this one, so an unchanged result ends the walk.
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    for (Transform* c : transform_.Children()) c->GetObject().UpdateActiveInHierarchy(now);
}

void SceneObject::SetActive(bool active) {
    if (active == activeSelf_) return;
    activeSelf_ = active;
    // Read before the update overwrites it. Under an inactive parent both values stay false, so
    // nothing is created.
    const bool wasActive = activeInHierarchy_;
    Transform* parent = transform_.Parent();
    UpdateActiveInHierarchy(parent ? parent->GetObject().ActiveInHierarchy() : true);
    // Waking up: create what was never created (at the first activation, or added while inactive).
    if (!wasActive && activeInHierarchy_ && !scene_->IsLoading()) scene_->CreateSubtree(*this);
}

void SceneObject::SetName(std::string name) {
    name_ = std::move(name);
    scene_->NoteHierarchyChange(*this, false);
}

Component* SceneObject::AttachComponent(std::unique_ptr<Component> c, std::uint32_t hooks,
                                        std::string typeName, bool createNow) {
    Component* raw = c.get();
    raw->object_ = this;
    raw->hooks_ = hooks;
    // Dereferencing gives the component's dynamic type, not Component.
    raw->typeIndex_ = detail::ComponentTypeIndex(typeid(*raw));
    raw->typeName_ = std::move(typeName);
    if (hooks & kHookContact) ++contactListeners_;
    components_.push_back(std::move(c));
    scene_->NoteComponentChange(*raw);
    if (createNow && created_ && activeInHierarchy_ && !scene_->IsLoading())
        scene_->CreateComponent(*raw);
    return raw;
}

}  // namespace engine
