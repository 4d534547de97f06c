#include "engine/core/Scene.h"

#include <algorithm>
#include <cassert>

#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace engine {
namespace {

// Float frame times summed in a double miss exact wake times by a hair (0.1 x 5 != 0.5); waits
// and delays count as due within this margin.
constexpr double kTimeEpsilon = 1e-6;

bool Ticks(const Component* c) {
    return c->IsStarted() && c->Enabled() && c->GetObject().ActiveInHierarchy() && !c->IsDestroyed();
}

}  // namespace

Scene::Scene(std::string name) : name_(std::move(name)), routines_(std::make_unique<RoutineScheduler>()) {}

Scene::~Scene() {
    tearingDown_ = true;
    // Unloading destroys every object: OnDestroy for what was created, routines ended first so
    // no routine outlives its owner's memory.
    routines_.reset();
    for (auto& o : objects_)
        for (auto& c : o->components_)
            if (c->created_ && c->life_->alive) c->OnDestroy();
    for (auto& o : objects_) {
        for (auto& c : o->components_) c->life_->alive = false;
        o->life_->alive = false;
    }
    // Components first (their destructors may unregister from systems), then systems.
    for (auto& o : objects_) o->components_.clear();
    objects_.clear();
    systems_.clear();
}

SceneObject* Scene::CreateObject(std::string name, Transform* parent) {
    objects_.push_back(std::make_unique<SceneObject>(*this, std::move(name)));
    SceneObject* o = objects_.back().get();
    roots_.push_back(o);
    if (parent) o->GetTransform().SetParent(parent, false);
    // Made in code while the scene runs: components added from now on are created at once.
    o->created_ = !loading_ && o->ActiveInHierarchy();
    return o;
}

SceneObject* Scene::Find(std::string_view path) const {
    std::string_view head = path, rest;
    if (auto slash = path.find('/'); slash != std::string_view::npos) {
        head = path.substr(0, slash);
        rest = path.substr(slash + 1);
    }
    for (SceneObject* r : roots_) {
        if (r->Name() != head) continue;
        if (rest.empty()) return r;
        if (Transform* t = r->GetTransform().Find(rest)) return &t->GetObject();
    }
    return nullptr;
}

void Scene::OnRootChanged(SceneObject& object, bool isRoot) {
    if (isRoot) {
        roots_.push_back(&object);
    } else {
        roots_.erase(std::remove(roots_.begin(), roots_.end(), &object), roots_.end());
    }
}

void Scene::SetRootIndex(SceneObject& object, int index) {
    roots_.erase(std::remove(roots_.begin(), roots_.end(), &object), roots_.end());
    index = std::clamp(index, 0, static_cast<int>(roots_.size()));
    roots_.insert(roots_.begin() + index, &object);
}

void Scene::CreateComponent(Component& c) {
    if (c.created_ || !c.life_->alive) return;
    c.created_ = true;
    if (c.hooks_ & kHookPhysicsStep) physicsStepList_.push_back(&c);
    if (c.hooks_ & kHookFrame) frameList_.push_back(&c);
    if (c.hooks_ & kHookAfterFrame) afterFrameList_.push_back(&c);
    if (c.hooks_ & kHookDrawOverlay) overlayList_.push_back(&c);
    c.OnCreate();
    QueueStart(c);
}

void Scene::QueueStart(Component& c) {
    if (c.startQueued_ || c.started_) return;
    c.startQueued_ = true;
    startQueue_.push_back(&c);
}

void Scene::CreateSubtree(SceneObject& root) {
    // Pre-order, this object first: the order scene data lists them in.
    if (!root.ActiveInHierarchy()) return;
    if (!root.created_) {
        root.created_ = true;
        // Index loop: OnCreate may add components to this very object.
        for (std::size_t i = 0; i < root.components_.size(); ++i) CreateComponent(*root.components_[i]);
    }
    // Copy: an OnCreate may reparent or create children.
    std::vector<Transform*> children = root.GetTransform().Children();
    for (Transform* child : children) CreateSubtree(child->GetObject());
}

void Scene::FinishLoad() {
    loading_ = false;
    std::vector<SceneObject*> roots = roots_;
    for (SceneObject* r : roots) CreateSubtree(*r);
    for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->OnLoaded();
}

SceneObject* Scene::Instantiate(const Template& t, Transform* parent) {
    if (!t) {
        Log::Error("Instantiate: the template is missing; nothing was created");
        return nullptr;
    }
    bool wasLoading = loading_;
    loading_ = true;
    SceneObject* o = t->Build(*this);
    loading_ = wasLoading;
    if (!o) return nullptr;
    if (parent) o->GetTransform().SetParent(parent, false);
    if (!loading_) CreateSubtree(*o);
    return o;
}

SceneObject* Scene::Instantiate(const Template& t, Vector3 position, Quaternion rotation, Transform* parent) {
    if (!t) {
        Log::Error("Instantiate: the template is missing; nothing was created");
        return nullptr;
    }
    bool wasLoading = loading_;
    loading_ = true;
    SceneObject* o = t->Build(*this);
    loading_ = wasLoading;
    if (!o) return nullptr;
    if (parent) o->GetTransform().SetParent(parent, false);
    o->GetTransform().SetPositionAndRotation(position, rotation);
    if (!loading_) CreateSubtree(*o);
    return o;
}

void Scene::Destroy(SceneObject* object, float delay) {
    if (!object || object->IsDestroyed()) return;
    if (delay > 0.0f) {
        delayed_.push_back({Time::GameTime() + delay, Ref<SceneObject>(object), nullptr, {}});
        return;
    }
    if (object->destroyQueued_) return;
    object->destroyQueued_ = true;
    destroyObjects_.push_back(object);
}

void Scene::Destroy(Component* component, float delay) {
    if (!component || component->IsDestroyed()) return;
    if (delay > 0.0f) {
        delayed_.push_back({Time::GameTime() + delay, {}, component, component->Life()});
        return;
    }
    if (component->destroyQueued_) return;
    component->destroyQueued_ = true;
    destroyComponents_.push_back(component);
}

void Scene::RunStarts() {
    // Components queued while starting (a Start that copies a template) start in the same pass.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < startQueue_.size(); ++i) {
        Component* c = startQueue_[i];
        if (c->IsDestroyed() || c->started_) continue;
        if (!c->enabled_ || !c->object_->ActiveInHierarchy()) {
            startQueue_[kept++] = c;  // waits until enabled and active
            continue;
        }
        c->started_ = true;
        c->startQueued_ = false;
        c->OnStart();
    }
    startQueue_.resize(kept);
}

void Scene::DispatchHook(std::vector<Component*>& list, void (Component::*hook)()) {
    // Components added during the pass are not started yet and are skipped by Ticks.
    const std::size_t n = list.size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = list[i];
        if (Ticks(c)) (c->*hook)();
    }
}

void Scene::RunFrame(float realDelta) {
    Time::BeginFrame(realDelta);
    const float frameDelta = Time::DeltaTime();
    RunStarts();
    for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->ProcessInput();

    const float step = Time::FixedDeltaTime();
    physicsAccumulator_ += frameDelta;
    int steps = 0;
    while (physicsAccumulator_ + 1e-6f >= step) {
        if (steps == maxStepsPerFrame_) {
            physicsAccumulator_ = 0.0f;
            break;
        }
        physicsAccumulator_ -= step;
        ++steps;
        Time::SetStepDelta(step);
        DispatchHook(physicsStepList_, &Component::OnPhysicsStep);
        for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->StepPhysics(step);
    }
    if (physicsAccumulator_ < 0.0f) physicsAccumulator_ = 0.0f;
    Time::SetStepDelta(frameDelta);

    RunStarts();
    DispatchHook(frameList_, &Component::OnFrame);
    for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->Animate(frameDelta);
    routines_->ResumeDue();
    DispatchHook(afterFrameList_, &Component::OnAfterFrame);
    for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->LateFrame();
}

void Scene::DrawOverlay() { DispatchHook(overlayList_, &Component::OnDrawOverlay); }

void Scene::EndFrame() {
    const double now = Time::GameTime();
    for (std::size_t i = 0; i < delayed_.size();) {
        Delayed& d = delayed_[i];
        bool gone = d.component ? !d.componentLife->alive : !d.object.IsSet();
        if (gone) {
            delayed_[i] = std::move(delayed_.back());
            delayed_.pop_back();
            continue;
        }
        if (now + kTimeEpsilon >= d.time) {
            if (d.component) Destroy(d.component);
            else Destroy(d.object.Get());
            delayed_[i] = std::move(delayed_.back());
            delayed_.pop_back();
            continue;
        }
        ++i;
    }
    // OnDestroy may request more destructions; they take effect in this same pass.
    while (!destroyObjects_.empty() || !destroyComponents_.empty()) {
        std::vector<SceneObject*> objects;
        std::vector<Component*> components;
        objects.swap(destroyObjects_);
        components.swap(destroyComponents_);
        DestroyNow(objects, components);
    }
    if (listsDirty_) CompactHookLists();
}

void Scene::DestroyNow(std::vector<SceneObject*>& requested, std::vector<Component*>& components) {
    // Whole subtrees, parents before children.
    std::vector<SceneObject*> doomed;
    for (SceneObject* o : requested) {
        if (o->IsDestroyed()) continue;
        std::vector<SceneObject*> stack{o};
        while (!stack.empty()) {
            SceneObject* cur = stack.back();
            stack.pop_back();
            if (cur->IsDestroyed() || std::find(doomed.begin(), doomed.end(), cur) != doomed.end()) continue;
            doomed.push_back(cur);
            const auto& kids = cur->GetTransform().Children();
            for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(&(*it)->GetObject());
        }
    }
    // Every OnDestroy sees the others of the batch still alive.
    for (SceneObject* o : doomed)
        for (std::size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            if (c->created_ && c->life_->alive) c->OnDestroy();
        }
    std::vector<Component*> lone;
    for (Component* c : components) {
        if (c->IsDestroyed() || std::find(doomed.begin(), doomed.end(), c->object_) != doomed.end()) continue;
        if (std::find(lone.begin(), lone.end(), c) != lone.end()) continue;
        lone.push_back(c);
        if (c->created_) c->OnDestroy();
    }
    for (Component* c : lone) {
        routines_->StopOwnedBy(c);
        c->life_->alive = false;
        auto& list = c->object_->components_;
        auto it = std::find_if(list.begin(), list.end(), [c](const auto& p) { return p.get() == c; });
        listsDirty_ = true;
        CompactHookLists();  // before the memory goes
        if (it != list.end()) list.erase(it);
    }
    if (doomed.empty()) return;
    for (SceneObject* o : doomed) {
        for (auto& c : o->components_) {
            routines_->StopOwnedBy(c.get());
            c->life_->alive = false;
        }
        o->life_->alive = false;
    }
    listsDirty_ = true;
    CompactHookLists();
    // Detach the batch from surviving parents, then free children before parents so that no
    // transform points at freed memory.
    for (SceneObject* o : doomed) {
        Transform& t = o->GetTransform();
        if (t.parent_ && !t.parent_->owner_->IsDestroyed()) {
            auto& sib = t.parent_->children_;
            sib.erase(std::remove(sib.begin(), sib.end(), &t), sib.end());
            t.parent_ = nullptr;
        }
    }
    roots_.erase(std::remove_if(roots_.begin(), roots_.end(), [](SceneObject* o) { return o->IsDestroyed(); }),
                 roots_.end());
    for (SceneObject* o : doomed) o->components_.clear();
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(), [](const auto& o) { return o->IsDestroyed(); }),
                   objects_.end());
}

void Scene::CompactHookLists() {
    auto dead = [](Component* c) { return c->IsDestroyed(); };
    for (auto* list : {&physicsStepList_, &frameList_, &afterFrameList_, &overlayList_, &startQueue_})
        list->erase(std::remove_if(list->begin(), list->end(), dead), list->end());
    listsDirty_ = false;
}

// ---- routines ----

void Routine::promise_type::unhandled_exception() {
    Log::Error("a timed routine threw an exception; it was ended");
}

void WaitSecondsAwaiter::await_suspend(Routine::Handle h) const noexcept {
    h.promise().scheduler->Suspend(h, WaitKind::Seconds, seconds);
}

void NextFrameAwaiter::await_suspend(Routine::Handle h) const noexcept {
    h.promise().scheduler->Suspend(h, WaitKind::NextFrame, 0.0f);
}

RoutineScheduler::~RoutineScheduler() {
    for (Entry& e : entries_) {
        if (e.handle) e.handle.destroy();
        e.state->running = false;
    }
}

void RoutineScheduler::Suspend(Routine::Handle h, WaitKind kind, float seconds) {
    auto& p = h.promise();
    p.waitKind = kind;
    p.wakeTime = Time::GameTime() + (seconds > 0.0f ? seconds : 0.0f);
    p.suspendFrame = Time::FrameCount();
}

RoutineHandle RoutineScheduler::Start(Component& owner, Routine routine) {
    Routine::Handle h = routine.Release();
    if (!h) return {};
    if (owner.IsDestroyed()) {
        h.destroy();
        return {};
    }
    h.promise().scheduler = this;
    auto state = std::make_shared<RoutineState>();
    Routine::Handle outer = current_;
    current_ = h;
    h.resume();
    current_ = outer;
    if (h.done() || state->stopRequested) {
        h.destroy();
        state->running = false;
        return {};
    }
    entries_.push_back({h, &owner, state});
    return RoutineHandle(state);
}

void RoutineScheduler::Finish(Entry& e) {
    if (e.handle) {
        e.handle.destroy();
        e.handle = {};
    }
    e.state->running = false;
    dirty_ = true;
}

void RoutineScheduler::Stop(const RoutineHandle& handle) {
    if (!handle.State()) return;
    for (Entry& e : entries_) {
        if (e.state != handle.State() || !e.handle) continue;
        if (e.handle == current_) {
            e.state->stopRequested = true;  // ends when it next suspends
        } else {
            Finish(e);
        }
    }
    handle.State()->stopRequested = true;
}

void RoutineScheduler::StopOwnedBy(const Component* owner) {
    for (Entry& e : entries_)
        if (e.owner == owner && e.handle) {
            if (e.handle == current_) e.state->stopRequested = true;
            else Finish(e);
        }
    if (dirty_ && !resuming_) Compact();
}

void RoutineScheduler::ResumeDue() {
    const std::uint64_t frame = Time::FrameCount();
    const double now = Time::GameTime();
    const std::size_t n = entries_.size();  // routines started during the pass wait for later frames
    resuming_ = true;
    for (std::size_t i = 0; i < n; ++i) {
        Entry& e = entries_[i];
        if (!e.handle) continue;
        if (e.state->stopRequested) {
            Finish(entries_[i]);
            continue;
        }
        auto& p = e.handle.promise();
        if (p.suspendFrame >= frame) continue;
        if (p.waitKind == WaitKind::Seconds && now + kTimeEpsilon < p.wakeTime) continue;
        Routine::Handle h = e.handle;
        current_ = h;
        h.resume();
        current_ = {};
        // The entry may have moved if the routine started others (entries_ grew).
        Entry& after = entries_[i];
        if (h.done() || after.state->stopRequested) Finish(after);
    }
    resuming_ = false;
    if (dirty_) Compact();
}

void RoutineScheduler::Compact() {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.handle; }),
                   entries_.end());
    dirty_ = false;
}

}  // namespace engine
