#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Contact.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace engine {

class SceneObject;
class Scene;
class Transform;
class TemplateAsset;
using Template = std::shared_ptr<const TemplateAsset>;

// Which hooks a component type overrides; the scene keeps per-hook lists so that a component pays
// only for the hooks it has.
enum HookBits : std::uint32_t {
    kHookPhysicsStep = 1u << 0,
    kHookFrame = 1u << 1,
    kHookAfterFrame = 1u << 2,
    kHookDrawOverlay = 1u << 3,
};

// Base of everything attached to a scene object. All hooks are optional.
//
//  OnCreate      once, when the object is first active in the scene: at a scene load every
//                OnCreate of the scene runs, in scene order, before any OnStart; for a template
//                copy, inside the copy call; for an object inactive at load, at its first
//                activation. Other objects of the same load exist but may not be created yet.
//  OnStart       once, before the component's first step or frame, after every OnCreate of its
//                load or copy; a disabled component gets it when it is first enabled.
//  OnPhysicsStep every fixed physics step, before the physics engine steps.
//  OnFrame       every frame, after the frame's physics steps.
//  OnAfterFrame  every frame, after the timed routines of the frame.
//  OnContact     after each physics step, for each touching pair of this object; also when the
//                component is disabled. Destroying objects here is safe.
//  OnDestroy     when the destruction takes effect (end of frame), only if OnCreate ran.
//  OnDrawOverlay during the debug-overlay pass, when the overlay is on.
//
// Disabled components and inactive objects get no step, frame, after-frame or overlay calls.
class Component {
public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    virtual void OnCreate() {}
    virtual void OnStart() {}
    virtual void OnPhysicsStep() {}
    virtual void OnFrame() {}
    virtual void OnAfterFrame() {}
    virtual void OnContact(const Contact&) {}
    virtual void OnDestroy() {}
    virtual void OnDrawOverlay() {}
    // Called when SetEnabled changes the flag (engine components react, e.g. a collider).
    virtual void OnEnabledChanged() {}

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    // Enabled and its object active in the hierarchy.
    bool IsActiveAndEnabled() const;

    SceneObject& GetObject() const { return *object_; }
    Transform& GetTransform() const;
    Scene& GetScene() const;
    const std::string& Name() const;  // the object's name

    // The registered type name (from scene data), or empty for types made only in code.
    const std::string& TypeName() const { return typeName_; }

    // Lookup on this component's object (see SceneObject for the rules).
    template <class T> T* GetComponent() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
    template <class T> T* GetComponentInParent() const;

    // Copy a template: OnCreate of the copy runs inside this call. Null for an empty template.
    SceneObject* Instantiate(const Template& t, Vector3 position, Quaternion rotation,
                             Transform* parent = nullptr) const;
    SceneObject* Instantiate(const Template& t) const;
    // Destruction takes effect at the end of the frame (or after `delay` game seconds).
    void Destroy(SceneObject* object, float delay = 0.0f) const;
    void Destroy(Component* component, float delay = 0.0f) const;

    // Runs the routine now up to its first wait. Empty handle if it already ended.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle& handle);
    void StopAllRoutines();

    const LifetimeToken& Life() const { return life_; }
    bool IsCreated() const { return created_; }
    bool IsStarted() const { return started_; }
    bool IsDestroyed() const { return !life_->alive; }
    std::uint32_t Hooks() const { return hooks_; }

private:
    friend class SceneObject;
    friend class Scene;
    SceneObject* object_ = nullptr;
    LifetimeToken life_ = std::make_shared<Lifetime>();
    std::string typeName_;
    std::uint32_t hooks_ = 0;
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    bool startQueued_ = false;
    bool destroyQueued_ = false;
    bool destroyNotified_ = false;  // OnDestroy has run
};

// Hook mask from which hooks T overrides: an overriding member has a pointer type of T (or of an
// intermediate base) rather than of Component.
template <class T>
constexpr std::uint32_t HookMaskOf() {
    std::uint32_t m = 0;
    if constexpr (!std::is_same_v<decltype(&T::OnPhysicsStep), decltype(&Component::OnPhysicsStep)>) m |= kHookPhysicsStep;
    if constexpr (!std::is_same_v<decltype(&T::OnFrame), decltype(&Component::OnFrame)>) m |= kHookFrame;
    if constexpr (!std::is_same_v<decltype(&T::OnAfterFrame), decltype(&Component::OnAfterFrame)>) m |= kHookAfterFrame;
    if constexpr (!std::is_same_v<decltype(&T::OnDrawOverlay), decltype(&Component::OnDrawOverlay)>) m |= kHookDrawOverlay;
    return m;
}

}  // namespace engine
