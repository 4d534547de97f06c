#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/core/SceneObject.h"

namespace engine {

class Scene;

// An engine service that lives with a scene (physics world, navigation mesh, animation, renderer
// lists). Made on demand by the first component that asks for it: scene.System<PhysicsWorld>().
class SceneSystem {
public:
    explicit SceneSystem(Scene& scene) : scene_(&scene) {}
    virtual ~SceneSystem() = default;
    // After every OnCreate of a scene load, before any OnStart.
    virtual void OnLoaded() {}
    // The frame's input phase: after the due OnStarts, before the physics steps, so that what the
    // user interface makes of this frame's pointers and keys (clicks, stick values) is seen by
    // every step and frame hook of the frame.
    virtual void ProcessInput() {}
    // Called instead of ProcessInput while the scene's input is blocked (Scene::SetInputBlocked):
    // let go of whatever this system holds (pressed controls, stick values, queued presses) so
    // that nothing reaches the scene until the block ends.
    virtual void BlockInput() {}
    // One fixed step of the library simulation, after every OnPhysicsStep; contact dispatch
    // belongs here too.
    virtual void StepPhysics(float /*step*/) {}
    // The animation update, after every OnFrame.
    virtual void Animate(float /*delta*/) {}
    // After the after-frame hooks, before rendering (renderers collect what they draw).
    virtual void LateFrame() {}
    Scene& GetScene() const { return *scene_; }

private:
    Scene* scene_;
};

// Data a template copy is built from; the data module implements it. Build makes the object tree
// under the scene root without creating its components; Scene::Instantiate does the rest.
class TemplateAsset {
public:
    virtual ~TemplateAsset() = default;
    const std::string& Name() const { return name_; }
    virtual SceneObject* Build(Scene& scene) const = 0;

protected:
    std::string name_;
};

// Owns the objects of one loaded scene and runs its frame. The caller (the app's runner, or a test)
// calls, once per frame:
//   RunFrame(realDelta): the clock advances (game time by realDelta x time scale); the due
//     OnStarts; the systems' input phase; the fixed physics steps that the game time now covers,
//     each: the OnStarts of components made since the last ones (in the input phase or the step
//     before), every OnPhysicsStep, then the systems' StepPhysics (library step, contacts); the
//     OnStarts of components made during the steps; every OnFrame; the systems' Animate; the due
//     timed routines; every OnAfterFrame; the systems' LateFrame.
//   DrawOverlay(): every OnDrawOverlay (when the overlay is on).
//   EndFrame(): the delayed destructions that are due join the frame's requests; then every
//     requested destruction takes effect (OnDestroy, Refs unset, memory freed), including those
//     requested by OnDestroy itself. A destroyed object takes the objects under it when their
//     turn comes: one that an OnDestroy moves out first (to the root or under a survivor) stays,
//     unless it was asked for itself; one moved in goes too. Asking again for something already
//     going is a no-op.
// Physics steps: the game time of the frame is added to a remainder and one step runs for each
// whole step length it holds (a frame may run none, one or several); at most SetMaxStepsPerFrame
// run, and a longer frame drops the rest so that a stall cannot snowball. At time scale 0 no step
// runs and no timed wait or delayed destruction comes due; real time goes on.
class Scene {
public:
    explicit Scene(std::string name = "Scene");
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& Name() const { return name_; }
    // True while the scene is being unloaded: the OnDestroy calls of an unload see it set, so a
    // component can tell "the level goes away" from "my object was destroyed in play".
    bool IsTearingDown() const { return tearingDown_; }

    // A new active object at the scene root (or under parent, keeping local values zeroed).
    SceneObject* CreateObject(std::string name, Transform* parent = nullptr);
    const std::vector<SceneObject*>& Roots() const { return roots_; }
    // Changes whenever the layout of the object tree does: an object made or destroyed, renamed,
    // reparented or moved among its siblings, a component added or removed; not on activation,
    // enabling or movement. Never the same in two scenes of one process, so that a lookup kept
    // against one scene cannot be taken for valid in a later scene made at the same address.
    std::uint64_t LayoutStamp() const { return layoutStamp_; }
    // Changes whenever a component that is a T (dynamic_cast, so subclasses count) is added or
    // destroyed, when an object carrying a T is renamed, and when one carrying a T or holding
    // one below it is reparented or moved among its siblings; not when objects without a T come,
    // go or move. A lookup of T-carrying objects by name can so skip the churn of other objects.
    // The first ask for a kind starts watching it (a check per such change from then on); never
    // the same in two scenes of one process.
    template <class T>
    std::uint64_t ComponentStamp() {
        // Through the per-type cast table: a failed dynamic_cast walks the class hierarchy, and
        // every component attached, destroyed or moved asks each watched kind.
        return KindStamp(
            +[](const Component& c) { return ComponentCast<T>(const_cast<Component*>(&c)) != nullptr; },
            &KindKey<T>);
    }
    std::size_t ObjectCount() const { return objects_.size(); }
    // Object by name at the root, or a path of names "Canvas/Panel/Label"; null when absent.
    SceneObject* Find(std::string_view path) const { return FindUnder(roots_, path); }
    // The object at `path` whose first name is one of `roots` (the loader resolves references
    // within one file's objects this way); null when absent or when a name of the path is empty
    // ("", "A/", "A//B").
    static SceneObject* FindUnder(const std::vector<SceneObject*>& roots, std::string_view path);
    // Every component of type T in scene order (active objects only unless includeInactive).
    template <class T>
    void FindComponents(std::vector<T*>& out, bool includeInactive = false) const {
        for (SceneObject* root : roots_) root->GetComponentsInChildren<T>(out, includeInactive);
    }
    template <class T>
    T* FindComponent(bool includeInactive = false) const {
        for (SceneObject* root : roots_)
            if (T* t = root->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }

    // Loader protocol: objects built between BeginLoad and FinishLoad are not created until
    // FinishLoad, which runs every OnCreate in scene order, then the systems' OnLoaded.
    void BeginLoad() { loading_ = true; }
    void FinishLoad();
    bool IsLoading() const { return loading_; }

    SceneObject* Instantiate(const Template& t, Vector3 position, Quaternion rotation,
                             Transform* parent = nullptr);
    // At the template's own placement.
    SceneObject* Instantiate(const Template& t, Transform* parent = nullptr);
    void Destroy(SceneObject* object, float delay = 0.0f);
    void Destroy(Component* component, float delay = 0.0f);

    void RunFrame(float realDelta);
    void DrawOverlay();
    void EndFrame();
    // Game seconds not yet consumed by physics steps.
    float PhysicsRemainder() const { return physicsAccumulator_; }
    // Most physics steps one frame may run; the rest of a long frame is dropped so a stall cannot
    // snowball.
    void SetMaxStepsPerFrame(int n) { maxStepsPerFrame_ = n > 0 ? n : 1; }
    // While blocked, the input phase calls every system's BlockInput instead of ProcessInput:
    // no press, tap, key or stick value reaches the scene (a scene that is about to be replaced).
    void SetInputBlocked(bool on) { inputBlocked_ = on; }
    bool InputBlocked() const { return inputBlocked_; }

    template <class T>
    T& System() {
        for (auto& s : systems_)
            if (auto* t = dynamic_cast<T*>(s.get())) return *t;
        systems_.push_back(std::make_unique<T>(*this));
        return static_cast<T&>(*systems_.back());
    }
    template <class T>
    T* FindSystem() const {
        for (auto& s : systems_)
            if (auto* t = dynamic_cast<T*>(s.get())) return t;
        return nullptr;
    }

    RoutineScheduler& Routines() { return *routines_; }

    // Internal: called by SceneObject and Component.
    void CreateSubtree(SceneObject& object);
    void CreateComponent(Component& c);
    void QueueStart(Component& c);
    void OnRootChanged(SceneObject& object, bool isRoot);
    void SetRootIndex(SceneObject& object, int index);
    void NoteLayoutChange();
    // `object` was renamed (`subtree` false) or reparented or reordered (true).
    void NoteHierarchyChange(const SceneObject& object, bool subtree);
    // A component was attached or is being destroyed: the stamps of the kinds it is.
    void NoteComponentChange(const Component& c);

private:
    using KindTest = bool (*)(const Component&);
    // One address per kind, the key of its watch (a lambda's address may differ between uses).
    template <class T>
    static inline const char KindKey = 0;
    std::uint64_t KindStamp(KindTest test, const void* key);
    static bool Carries(const SceneObject& o, KindTest test, bool subtree);
    struct KindWatch {
        const void* key;
        KindTest test;
        std::uint64_t stamp;
    };
    SceneObject* Copy(const Template& t, Transform* parent, const Vector3* position,
                      const Quaternion* rotation);
    static void CollectPending(SceneObject& root, std::vector<SceneObject*>& pending);
    static bool StillGoes(const SceneObject& object);
    void RunStarts();
    void DispatchHook(std::vector<Component*>& list, void (Component::*hook)());
    void DestroyNow(std::vector<Ref<SceneObject>>& objects,
                    std::vector<Ref<Component>>& components);
    void CompactHookLists();

    std::string name_;
    std::vector<std::unique_ptr<SceneObject>> objects_;
    std::vector<SceneObject*> roots_;
    std::vector<Component*> physicsStepList_, frameList_, afterFrameList_, overlayList_;
    std::vector<Component*> startQueue_;
    // Weak: a request may name what a batch frees before the request is read (an OnDestroy
    // destroying a child of its own doomed object).
    std::vector<Ref<SceneObject>> destroyObjects_;
    std::vector<Ref<Component>> destroyComponents_;
    std::vector<Ref<SceneObject>> batchObjects_;
    std::vector<Ref<Component>> batchComponents_;
    std::vector<SceneObject*> scratchPending_, scratchDoomed_;
    std::vector<Component*> scratchLone_;
    std::vector<Ref<Component>> scratchOnPending_;
    bool destroying_ = false;  // inside DestroyNow
    struct Delayed {
        double time;
        Ref<SceneObject> object;
        Component* component;
        LifetimeToken componentLife;
    };
    std::vector<Delayed> delayed_;
    std::vector<std::unique_ptr<SceneSystem>> systems_;
    std::unique_ptr<RoutineScheduler> routines_;
    std::uint64_t layoutStamp_;
    std::vector<KindWatch> kindWatches_;
    float physicsAccumulator_ = 0.0f;
    bool inputBlocked_ = false;
    int maxStepsPerFrame_ = 8;
    bool loading_ = false;
    bool listsDirty_ = false;
    bool tearingDown_ = false;
    bool inFrame_ = false;  // inside RunFrame
};

// Routines of one scene. Resumed once per frame, after OnFrame and the animation update, in the
// order they were started. A routine never resumes in the frame its wait began.
class RoutineScheduler {
public:
    RoutineScheduler() = default;
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    // Owned by the component the routine runs on (see Routine.h), else by `starter`. Refused (an
    // empty handle, the routine destroyed unrun) when its owner is destroyed.
    RoutineHandle Start(Component& starter, Routine routine);
    // A routine that is running (the caller itself, or one further up the stack) ends at its next
    // wait; any other ends now and its locals are destroyed.
    void Stop(const RoutineHandle& handle);
    void StopOwnedBy(const Component* owner);
    // Ends the routines of every owner marked destroyed (one pass for a destruction batch).
    void StopDestroyedOwners();
    void StopAll();
    void ResumeDue();
    // Routines still running.
    std::size_t Count() const;
    // Routines ended by an exception since the scheduler was made (each was logged).
    std::size_t Failures() const { return failures_; }
    // Used by the awaiters and the promise.
    void NoteFailure() { ++failures_; }
    void Suspend(Routine::Handle h, WaitKind kind, float seconds);

private:
    struct Entry {
        Routine::Handle handle;  // null once ended; dropped at the next compaction
        const Component* owner;
        double wakeTime;           // game time, for a wait of seconds
        std::uint64_t readyFrame;  // first frame it may resume in
        WaitKind kind;
        std::shared_ptr<RoutineState> state;
    };
    void Resume(std::size_t index);
    void Finish(Entry& e);
    // Ends the routines whose owner `ends(owner)` picks.
    template <class Pred>
    void StopWhere(Pred ends);
    void Compact();
    std::vector<Entry> entries_;
    int busy_ = 0;  // inside a resume or a scan: entries must not move
    bool dirty_ = false;
    std::size_t failures_ = 0;
};

}  // namespace engine
