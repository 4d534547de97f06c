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
    // Not a list of the scene's: lets the physics pass over objects that no component listens on.
    kHookContact = 1u << 4,
};

// Base of everything attached to a scene object. All hooks are optional; a component pays only
// for the per-frame hooks it overrides (see HookMaskOf).
//
// What runs when, and what may be relied on there:
//
//  OnCreate      once, when the component is first part of an active object of a running scene.
//                At a scene load (BeginLoad .. FinishLoad) every OnCreate of the scene runs, in
//                scene order (pre-order, children in sibling order), before any OnStart; the other
//                objects of the load exist and can be found, but their OnCreate may still be
//                pending. For a template copy: inside the Instantiate call, with the copy already
//                parented and placed. For an object inactive at load (or under an inactive
//                parent): when it first becomes active in the hierarchy (SetActive, or moved under
//                an active parent), inside that call, for its active descendants too. AddComponent
//                on an active object of a running scene runs it inside AddComponent, so pass what
//                OnCreate needs through the constructor. Disabled components get it too.
//  OnStart       once, before the component's first step, contact or frame, after every OnCreate
//                of its load or copy: at the start of the next frame; for a component made in
//                the input phase or during a physics step, before the frame's next step (between
//                two steps of the same frame), or after the steps for one made in the last. A
//                disabled component, or one on an inactive object, gets it at the first frame where
//                it is enabled and active.
//  OnPhysicsStep every fixed physics step of the frame (zero or more, see Scene), before the
//                physics engine steps; Time::DeltaTime() is the step length here.
//  OnFrame       every frame, after the frame's physics steps and contacts.
//  OnAfterFrame  every frame, after OnFrame, the animation update and the due timed routines.
//  OnContact     after each physics step, for each touching pair of this object; also when the
//                component is disabled. A component made during a step meets its first contact
//                in the next step, after its OnStart. Destroying objects here is safe.
//  OnDrawOverlay during the debug-overlay pass (Scene::DrawOverlay), after OnAfterFrame.
//  OnDestroy     once, when the destruction takes effect at the end of the frame (Scene::EndFrame)
//                or when the scene is unloaded, and only if OnCreate ran. Everything destroyed in
//                the same batch (the object's children, other requests of the frame) is still
//                alive and its Refs are still set; after the batch they are unset. Parents run
//                before their children. OnDestroy may destroy more (taking effect in the same
//                EndFrame; asking again for anything already going, the object's own children
//                and components included, is a no-op), create objects (created at once, and kept
//                unless put under a doomed object), keep a child by moving it out from under the
//                doomed object before the child's turn (to the root or under a survivor; unless
//                the child was asked for itself), and start or stop routines (the component's
//                routines end right after its OnDestroy).
//
// Disabled components and inactive objects get no step, frame, after-frame or overlay calls.
// A component or object asked to be destroyed keeps getting its calls until the end of the frame.
// Objects and components created, destroyed, enabled or activated from inside any hook are safe:
// lists are walked by index and nothing is freed before EndFrame.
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
    // Inline, defined in SceneObject.h (which every caller includes to reach the object at all):
    // these are read in every hot loop of the frame.
    inline bool IsActiveAndEnabled() const;

    SceneObject& GetObject() const { return *object_; }
    inline Transform& GetTransform() const;
    inline Scene& GetScene() const;
    const std::string& Name() const;  // the object's name

    // The registered type name (from scene data), or empty for types made only in code.
    const std::string& TypeName() const { return typeName_; }

    // Lookup on this component's object (see SceneObject for the rules).
    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;

    // Copy a template: OnCreate of the copy runs inside this call. Null for an empty template.
    SceneObject* Instantiate(const Template& t, Vector3 position, Quaternion rotation,
                             Transform* parent = nullptr) const;
    SceneObject* Instantiate(const Template& t) const;
    // Destruction takes effect at the end of the frame (or after `delay` game seconds).
    void Destroy(SceneObject* object, float delay = 0.0f) const;
    void Destroy(Component* component, float delay = 0.0f) const;

    // Runs the routine now up to its first wait. Empty handle if it already ended. The routine is
    // owned by the component it runs on (a member routine's own component, see Routine.h), which
    // is this one unless the routine belongs to another: it ends when its owner or the owner's
    // object is destroyed (its locals are destroyed then). It keeps running while the owner is
    // disabled or its object inactive.
    RoutineHandle StartRoutine(Routine routine);
    // Ends the routine (a routine stopping itself ends at its next wait) and empties the handle.
    void StopRoutine(RoutineHandle& handle);
    void StopAllRoutines();

    const LifetimeToken& Life() const { return life_; }
    bool IsCreated() const { return created_; }
    bool IsStarted() const { return started_; }
    // Created and waiting for its OnStart (which comes before its next step or frame): contacts
    // are held back from it until then.
    bool IsStartPending() const { return startQueued_; }
    bool IsDestroyed() const { return !life_->alive; }
    std::uint32_t Hooks() const { return hooks_; }

    // Dense number of this component's most-derived type, given when it is attached to an object
    // (ComponentCast's tables are indexed by it); kNoTypeIndex before.
    static constexpr std::uint32_t kNoTypeIndex = 0xFFFFFFFFu;
    std::uint32_t TypeIndex() const { return typeIndex_; }

private:
    friend class SceneObject;
    friend class Scene;
    SceneObject* object_ = nullptr;
    LifetimeToken life_ = std::make_shared<Lifetime>();
    std::string typeName_;
    std::uint32_t hooks_ = 0;
    std::uint32_t typeIndex_ = kNoTypeIndex;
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
    if constexpr (!std::is_same_v<decltype(&T::OnPhysicsStep), decltype(&Component::OnPhysicsStep)>)
        m |= kHookPhysicsStep;
    if constexpr (!std::is_same_v<decltype(&T::OnFrame), decltype(&Component::OnFrame)>)
        m |= kHookFrame;
    if constexpr (!std::is_same_v<decltype(&T::OnAfterFrame), decltype(&Component::OnAfterFrame)>)
        m |= kHookAfterFrame;
    if constexpr (!std::is_same_v<decltype(&T::OnDrawOverlay), decltype(&Component::OnDrawOverlay)>)
        m |= kHookDrawOverlay;
    if constexpr (!std::is_same_v<decltype(&T::OnContact), decltype(&Component::OnContact)>)
        m |= kHookContact;
    return m;
}

}  // namespace engine
