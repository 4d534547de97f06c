#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/ComponentCast.h"
#include "engine/core/Transform.h"

namespace engine {

// A named object of a scene with a transform and components. Owned by its scene; destroying it
// destroys its children and components.
class SceneObject {
public:
    SceneObject(Scene& scene, std::string name);
    ~SceneObject();
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    const std::string& Name() const { return name_; }
    void SetName(std::string name);
    Transform& GetTransform() { return transform_; }
    const Transform& GetTransform() const { return transform_; }
    Scene& GetScene() const { return *scene_; }

    // Layer 0..31 (physics filtering); out-of-range values are refused.
    int Layer() const { return layer_; }
    bool SetLayer(int layer);
    // Tag, free text from scene data.
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }

    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const { return activeInHierarchy_; }
    // Activating an object that was never active creates its components (OnCreate now, OnStart
    // before their first frame), and those of its children that become active.
    void SetActive(bool active);

    // Adds a component; its OnCreate runs now if the object is active in a running scene.
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        AttachComponent(std::move(c), HookMaskOf<T>(), {});
        return raw;
    }
    // For the data loader: a component made by a factory, with its hook mask and type name.
    Component* AttachComponent(std::unique_ptr<Component> c, std::uint32_t hooks,
                               std::string typeName, bool createNow = true);

    // First component of type T (or derived) on this object, null if none. Destroyed components
    // still count until the end of the frame, as game code expects.
    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_)
            if (auto* t = ComponentCast<T>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    void GetComponents(std::vector<T*>& out) const {
        for (const auto& c : components_)
            if (auto* t = ComponentCast<T>(c.get())) out.push_back(t);
    }
    // Depth first, this object first, children in sibling order; inactive objects are skipped
    // unless includeInactive.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (T* t = GetComponent<T>()) return t;
        for (Transform* child : transform_.Children())
            if (T* t = child->GetObject().GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return;
        GetComponents<T>(out);
        for (Transform* child : transform_.Children())
            child->GetObject().GetComponentsInChildren<T>(out, includeInactive);
    }
    // This object, then its ancestors up to the topmost one, active or not. For "the topmost
    // ancestor and its descendants" use GetTransform().Root().GetObject().GetComponentInChildren.
    template <class T>
    T* GetComponentInParent() const {
        for (const Transform* t = &transform_; t; t = t->Parent())
            if (T* c = t->GetObject().GetComponent<T>()) return c;
        return nullptr;
    }

    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }
    // Some component here overrides OnContact (destroyed ones count until they are freed): the
    // physics hands contacts only to such objects.
    bool ListensToContacts() const { return contactListeners_ != 0; }

    const LifetimeToken& Life() const { return life_; }
    bool IsDestroyed() const { return !life_->alive; }
    bool IsDestroyQueued() const { return destroyQueued_; }
    bool IsCreated() const { return created_; }

private:
    friend class Scene;
    friend class Transform;
    void UpdateActiveInHierarchy(bool parentActive);

    Scene* scene_;
    std::string name_;
    std::string tag_;
    Transform transform_{*this};
    std::vector<std::unique_ptr<Component>> components_;
    LifetimeToken life_ = std::make_shared<Lifetime>();
    int layer_ = 0;
    std::uint32_t contactListeners_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool created_ = false;  // OnCreate has run for the components present at first activation
    bool destroyQueued_ = false;
    // In the destruction batch being carried out: collected, its turn still to come (it may yet
    // be moved out and spared), and judged to go (its OnDestroys have run or are running).
    bool pendingDoom_ = false;
    bool doomed_ = false;
};

inline const LifetimeToken& Transform::Life() const { return owner_->Life(); }

template <class T>
T* Component::GetComponent() const {
    return object_->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return object_->GetComponentInChildren<T>(includeInactive);
}
template <class T>
void Component::GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
    object_->GetComponentsInChildren<T>(out, includeInactive);
}
template <class T>
T* Component::GetComponentInParent() const {
    return object_->GetComponentInParent<T>();
}

inline bool Component::IsActiveAndEnabled() const { return enabled_ && object_->ActiveInHierarchy(); }
inline Transform& Component::GetTransform() const { return object_->GetTransform(); }
inline Scene& Component::GetScene() const { return object_->GetScene(); }

}  // namespace engine
