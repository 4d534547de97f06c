#include "engine/core/Scene.h"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdlib>
#include <exception>
#include <string>
#include <typeinfo>

#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace engine {
namespace {

// Float frame times summed in a double miss exact wake times by a hair (0.1 x 5 != 0.5); waits
// and delays count as due within this margin.
constexpr double kTimeEpsilon = 1e-6;

// Nothing is freed while the hooks run (destruction waits for EndFrame, which first drops the dead
// from the lists), so the lists hold only live components here.
bool Ticks(const Component* c) {
    assert(!c->IsDestroyed());
    return c->IsStarted() && c->Enabled() && c->GetObject().ActiveInHierarchy();
}

}  // namespace

namespace {
// One count for every scene of the process: see LayoutStamp.
std::atomic<std::uint64_t> layoutStamps{0};
std::uint64_t NextLayoutStamp() { return layoutStamps.fetch_add(1, std::memory_order_relaxed) + 1; }
}  // namespace

Scene::Scene(std::string name)
    : name_(std::move(name)),
      routines_(std::make_unique<RoutineScheduler>()),
      layoutStamp_(NextLayoutStamp()) {}

void Scene::NoteLayoutChange() { layoutStamp_ = NextLayoutStamp(); }

bool Scene::Carries(const SceneObject& o, KindTest test, bool subtree) {
    for (const auto& c : o.components_)
        if (test(*c)) return true;
    if (subtree)
        for (const Transform* child : o.GetTransform().Children())
            if (Carries(child->GetObject(), test, true)) return true;
    return false;
}

void Scene::NoteHierarchyChange(const SceneObject& object, bool subtree) {
    layoutStamp_ = NextLayoutStamp();
    for (KindWatch& w : kindWatches_)
        if (Carries(object, w.test, subtree)) w.stamp = layoutStamp_;
}

void Scene::NoteComponentChange(const Component& c) {
    layoutStamp_ = NextLayoutStamp();
    for (KindWatch& w : kindWatches_)
        if (w.test(c)) w.stamp = layoutStamp_;
}

std::uint64_t Scene::KindStamp(KindTest test, const void* key) {
    for (const KindWatch& w : kindWatches_)
        if (w.key == key) return w.stamp;
    kindWatches_.push_back({key, test, NextLayoutStamp()});
    return kindWatches_.back().stamp;
}

Scene::~Scene() {
    tearingDown_ = true;
    // Unloading destroys every object: OnDestroy for what was created. Index loops: an OnDestroy
    // may create objects, which are created and then destroyed in turn.
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        SceneObject* o = objects_[i].get();
        for (std::size_t j = 0; j < o->components_.size(); ++j) {
            Component* c = o->components_[j].get();
            if (c->created_ && !c->destroyNotified_) {
                c->destroyNotified_ = true;
                c->OnDestroy();
            }
        }
    }
    for (auto& o : objects_) {
        for (auto& c : o->components_) c->life_->alive = false;
        o->life_->alive = false;
    }
    // Routines end while their owners' memory still exists (their locals may look at them).
    routines_->StopAll();
    // Components first (their destructors may unregister from systems), then systems.
    for (auto& o : objects_) o->components_.clear();
    objects_.clear();
    systems_.clear();
}

SceneObject* Scene::CreateObject(std::string name, Transform* parent) {
    objects_.push_back(std::make_unique<SceneObject>(*this, std::move(name)));
    SceneObject* o = objects_.back().get();
    roots_.push_back(o);
    NoteLayoutChange();
    if (parent) o->GetTransform().SetParent(parent, false);
    // Made in code while the scene runs: components added from now on are created at once.
    o->created_ = !loading_ && o->ActiveInHierarchy();
    return o;
}

SceneObject* Scene::FindUnder(const std::vector<SceneObject*>& roots, std::string_view path) {
    if (path.empty() || path.front() == '/' || path.back() == '/' ||
        path.find("//") != std::string_view::npos)
        return nullptr;
    std::string_view head = path, rest;
    if (auto slash = path.find('/'); slash != std::string_view::npos) {
        head = path.substr(0, slash);
        rest = path.substr(slash + 1);
    }
    for (SceneObject* r : roots) {
        if (r->Name() != head) continue;
        if (rest.empty()) return r;
        if (Transform* t = r->GetTransform().Find(rest)) return &t->GetObject();
    }
    return nullptr;
}

void Scene::OnRootChanged(SceneObject& object, bool isRoot) {
    NoteLayoutChange();  // the reparenting that calls this notes the kinds
    if (isRoot) {
        roots_.push_back(&object);
    } else {
        roots_.erase(std::remove(roots_.begin(), roots_.end(), &object), roots_.end());
    }
}

void Scene::SetRootIndex(SceneObject& object, int index) {
    NoteHierarchyChange(object, true);
    roots_.erase(std::remove(roots_.begin(), roots_.end(), &object), roots_.end());
    index = std::clamp(index, 0, static_cast<int>(roots_.size()));
    roots_.insert(roots_.begin() + index, &object);
}

void Scene::CreateComponent(Component& c) {
    if (!c.life_->alive) return;
    if (c.created_) {
        // Parked while disabled or inactive: its activation queues it again.
        if (!c.started_) QueueStart(c);
        return;
    }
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
    if (!root.ActiveInHierarchy() || root.IsDestroyed()) return;
    root.created_ = true;
    // Every component, not only at the first activation: one may have been added while the
    // object was inactive. Index loop: an OnCreate may add components to this very object.
    for (std::size_t i = 0; i < root.components_.size(); ++i) CreateComponent(*root.components_[i]);
    const auto& kids = root.GetTransform().Children();
    if (kids.empty()) return;
    // Copy: an OnCreate may reparent or create children.
    std::vector<Transform*> children = kids;
    for (Transform* child : children) CreateSubtree(child->GetObject());
}

void Scene::FinishLoad() {
    loading_ = false;
    std::vector<SceneObject*> roots = roots_;
    for (SceneObject* r : roots) CreateSubtree(*r);
    for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->OnLoaded();
}

SceneObject* Scene::Instantiate(const Template& t, Transform* parent) {
    return Copy(t, parent, nullptr, nullptr);
}

SceneObject* Scene::Instantiate(const Template& t, Vector3 position, Quaternion rotation,
                                Transform* parent) {
    return Copy(t, parent, &position, &rotation);
}

SceneObject* Scene::Copy(const Template& t, Transform* parent, const Vector3* position,
                         const Quaternion* rotation) {
    if (!t) {
        Log::Error("Instantiate: the template is missing; nothing was created");
        return nullptr;
    }
    // Built, parented and placed as in a load, so that its OnCreates see the final placement.
    const bool wasLoading = loading_;
    loading_ = true;
    SceneObject* o = t->Build(*this);
    if (o) {
        if (parent) o->GetTransform().SetParent(parent, false);
        if (position) o->GetTransform().SetPositionAndRotation(*position, *rotation);
    }
    loading_ = wasLoading;
    if (o && !loading_) CreateSubtree(*o);
    return o;
}

void Scene::Destroy(SceneObject* object, float delay) {
    if (!object || object->IsDestroyed()) return;
    if (delay > 0.0f) {
        delayed_.push_back({Time::GameTime() + delay, Ref<SceneObject>(object), nullptr, {}});
        return;
    }
    if (object->destroyQueued_) return;
    // Also marks it as asked for itself: moved out of a doomed tree, it still goes. Queued even
    // when it is already in the batch being carried out (a child of a doomed object): the queue
    // holds it weakly, so the batch freeing it first leaves an entry that is skipped.
    object->destroyQueued_ = true;
    destroyObjects_.emplace_back(object);
}

void Scene::Destroy(Component* component, float delay) {
    if (!component || component->IsDestroyed()) return;
    if (delay > 0.0f) {
        delayed_.push_back({Time::GameTime() + delay, {}, component, component->Life()});
        return;
    }
    if (component->destroyQueued_) return;
    component->destroyQueued_ = true;
    destroyComponents_.emplace_back(component);
}

void Scene::RunStarts() {
    if (startQueue_.empty()) return;
    // Components queued while starting (a Start that copies a template) start in the same pass.
    for (std::size_t i = 0; i < startQueue_.size(); ++i) {
        Component* c = startQueue_[i];
        if (c->IsDestroyed() || c->started_) continue;
        if (!c->enabled_ || !c->object_->ActiveInHierarchy()) {
            // Parked, not kept: SetEnabled(true) or the object's activation queues it again, so
            // a scene full of disabled colliders costs nothing per frame.
            c->startQueued_ = false;
            continue;
        }
        c->started_ = true;
        c->startQueued_ = false;
        c->OnStart();
    }
    startQueue_.clear();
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
    // Guarded iteration: a hook that ran a frame or ended one would free what is being walked.
    assert(!inFrame_ && "RunFrame called from inside a frame");
    inFrame_ = true;
    Time::BeginFrame(realDelta);
    const float frameDelta = Time::DeltaTime();
    RunStarts();
    for (std::size_t i = 0; i < systems_.size(); ++i) {
        if (inputBlocked_)
            systems_[i]->BlockInput();
        else
            systems_[i]->ProcessInput();
    }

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
        // What the input phase or the previous step made starts before its first step and
        // contact; the physics system holds contacts back from what this step makes.
        RunStarts();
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
    inFrame_ = false;
}

void Scene::DrawOverlay() { DispatchHook(overlayList_, &Component::OnDrawOverlay); }

void Scene::EndFrame() {
    assert(!inFrame_ &&
           "EndFrame called from inside a frame: destructions would free what the frame walks");
    if (!delayed_.empty()) {
        // Due ones join this frame's requests, in the order they were asked for.
        const double due = Time::GameTime() + kTimeEpsilon;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < delayed_.size(); ++i) {
            Delayed& d = delayed_[i];
            const bool gone = d.component ? !d.componentLife->alive : !d.object.IsSet();
            if (gone) continue;
            if (due >= d.time) {
                if (d.component)
                    Destroy(d.component);
                else
                    Destroy(d.object.Get());
                continue;
            }
            if (kept != i) delayed_[kept] = std::move(d);
            ++kept;
        }
        delayed_.erase(delayed_.begin() + static_cast<std::ptrdiff_t>(kept), delayed_.end());
    }
    // OnDestroy may request more destructions; they take effect in this same pass.
    // The batch's lists swap with the request queues, so that both keep their capacity.
    assert(!destroying_ && "EndFrame called from inside OnDestroy");
    while (!destroyObjects_.empty() || !destroyComponents_.empty()) {
        batchObjects_.swap(destroyObjects_);
        batchComponents_.swap(destroyComponents_);
        destroying_ = true;
        DestroyNow(batchObjects_, batchComponents_);
        destroying_ = false;
        // Nothing the batch freed stays listed.
        batchObjects_.clear();
        batchComponents_.clear();
        scratchPending_.clear();
        scratchDoomed_.clear();
        scratchLone_.clear();
        scratchOnPending_.clear();
    }
    if (listsDirty_) CompactHookLists();
}

void Scene::CollectPending(SceneObject& root, std::vector<SceneObject*>& pending) {
    // Pre-order: parents before children, children in sibling order.
    if (root.pendingDoom_ || root.doomed_ || root.IsDestroyed()) return;
    root.pendingDoom_ = true;
    pending.push_back(&root);
    for (Transform* child : root.GetTransform().Children())
        CollectPending(child->GetObject(), pending);
}

bool Scene::StillGoes(const SceneObject& object) {
    // Asked for itself, or under something that goes. Usually the parent has just been judged,
    // so this stops at the first step; an ancestor whose turn is still to come counts by its own
    // chain, as it will be judged by it.
    for (const Transform* t = &object.GetTransform(); t; t = t->Parent()) {
        const SceneObject& o = t->GetObject();
        if (o.destroyQueued_ || o.doomed_) return true;
    }
    return false;
}

void Scene::DestroyNow(std::vector<Ref<SceneObject>>& requested,
                       std::vector<Ref<Component>>& components) {
    // Scratch lists are members, kept for their capacity (EndFrame empties them after the batch).
    std::vector<SceneObject*>& pending = scratchPending_;
    std::vector<SceneObject*>& doomed = scratchDoomed_;
    std::vector<Component*>& lone = scratchLone_;
    std::vector<Ref<Component>>& onPending = scratchOnPending_;
    for (const Ref<SceneObject>& r : requested)
        if (SceneObject* o = r.Get()) CollectPending(*o, pending);

    // Single components whose object stays. One on an object of the batch goes with it, unless
    // its object is spared: then it is asked for again after the batch.
    for (const Ref<Component>& r : components) {
        Component* c = r.Get();
        if (!c) continue;
        if (c->object_->pendingDoom_ || c->object_->doomed_) {
            onPending.push_back(r);
            continue;
        }
        lone.push_back(c);
        if (c->created_ && !c->destroyNotified_) {
            c->destroyNotified_ = true;
            c->OnDestroy();
        }
    }
    // Each object is judged when its turn comes (parents first): it goes if it was asked for
    // or is still under something that goes; an OnDestroy that moved it out before then (a body
    // left where its owner fell) spares it. Every OnDestroy sees the others of the batch still
    // alive. An OnDestroy may put objects under one that goes (a new child, a reparented
    // object): those go too, so look again until no new object turns up.
    std::size_t next = 0;
    for (;;) {
        for (; next < pending.size(); ++next) {
            SceneObject* o = pending[next];
            if (!o->pendingDoom_) continue;  // judged already (collected twice)
            o->pendingDoom_ = false;
            if (!StillGoes(*o)) continue;
            o->doomed_ = true;
            doomed.push_back(o);
            for (std::size_t i = 0; i < o->components_.size(); ++i) {
                Component* c = o->components_[i].get();
                if (c->created_ && !c->destroyNotified_) {
                    c->destroyNotified_ = true;
                    c->OnDestroy();
                }
            }
        }
        const std::size_t judged = pending.size();
        for (SceneObject* o : doomed)
            for (Transform* child : o->GetTransform().Children())
                CollectPending(child->GetObject(), pending);
        if (pending.size() == judged) break;
    }
    for (const Ref<Component>& r : onPending)
        if (Component* c = r.Get(); c && !c->object_->doomed_) destroyComponents_.push_back(r);

    for (Component* c : lone) {
        if (c->object_->doomed_) continue;  // its object was doomed by an OnDestroy above
        c->life_->alive = false;
    }
    for (SceneObject* o : doomed) {
        for (auto& c : o->components_) c->life_->alive = false;
        o->life_->alive = false;
    }
    // One pass over the routines for the whole batch; their locals are destroyed now, while the
    // owners' memory still exists.
    routines_->StopDestroyedOwners();
    CompactHookLists();

    if (!lone.empty() || !doomed.empty()) NoteLayoutChange();
    if (!kindWatches_.empty()) {
        for (Component* c : lone)
            if (!c->object_->doomed_) NoteComponentChange(*c);
        for (SceneObject* o : doomed)
            for (auto& c : o->components_) NoteComponentChange(*c);
    }
    for (Component* c : lone) {
        if (c->object_->doomed_) continue;
        auto& list = c->object_->components_;
        auto it =
            std::find_if(list.begin(), list.end(), [c](const auto& p) { return p.get() == c; });
        if (it == list.end()) continue;
        if (c->hooks_ & kHookContact) --c->object_->contactListeners_;
        list.erase(it);
    }
    if (doomed.empty()) return;
    // Detach the batch from surviving parents, then free components before objects so that no
    // component or transform points at freed memory.
    for (SceneObject* o : doomed) {
        Transform& t = o->GetTransform();
        if (t.parent_ && !t.parent_->owner_->doomed_) {
            auto& sib = t.parent_->children_;
            sib.erase(std::remove(sib.begin(), sib.end(), &t), sib.end());
            t.parent_ = nullptr;
            t.Touch();  // its world pose no longer comes from the old parent
        }
    }
    roots_.erase(
        std::remove_if(roots_.begin(), roots_.end(), [](SceneObject* o) { return o->doomed_; }),
        roots_.end());
    for (SceneObject* o : doomed) o->components_.clear();
    objects_.erase(
        std::remove_if(objects_.begin(), objects_.end(), [](const auto& o) { return o->doomed_; }),
        objects_.end());
}

void Scene::CompactHookLists() {
    auto dead = [](Component* c) { return c->IsDestroyed(); };
    for (auto* list :
         {&physicsStepList_, &frameList_, &afterFrameList_, &overlayList_, &startQueue_})
        list->erase(std::remove_if(list->begin(), list->end(), dead), list->end());
    listsDirty_ = false;
}

// ---- routines ----

void Routine::promise_type::Bind(const Component& c) {
    self = const_cast<Component*>(&c);
    selfLife = c.Life();
}

void Routine::promise_type::unhandled_exception() {
    // Said once, with whose routine it was and why: a routine that dies quietly can leave a match
    // that never starts (a spawner's routine) with nothing in the log to tell.
    std::string what = "an exception that is not a std::exception";
    try {
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    std::string who = "a timed routine";
    if (self) {
        std::string type = self->TypeName();
        if (type.empty()) {
            int status = 0;
            char* name = abi::__cxa_demangle(typeid(*self).name(), nullptr, nullptr, &status);
            type = status == 0 && name ? name : typeid(*self).name();
            std::free(name);
        }
        who += " of '" + self->Name() + "' (" + type + ")";
    }
    Log::Error(who + " threw: " + what + "; it was ended");
    if (scheduler) scheduler->NoteFailure();
}

void WaitSecondsAwaiter::await_suspend(Routine::Handle h) const noexcept {
    h.promise().scheduler->Suspend(h, WaitKind::Seconds, seconds);
}

void NextFrameAwaiter::await_suspend(Routine::Handle h) const noexcept {
    h.promise().scheduler->Suspend(h, WaitKind::NextFrame, 0.0f);
}

RoutineScheduler::~RoutineScheduler() { StopAll(); }

void RoutineScheduler::Suspend(Routine::Handle h, WaitKind kind, float seconds) {
    auto& p = h.promise();
    p.waitKind = kind;
    p.wakeTime = Time::GameTime() + (seconds > 0.0f ? seconds : 0.0f);
    p.suspendFrame = Time::FrameCount();
}

RoutineHandle RoutineScheduler::Start(Component& starter, Routine routine) {
    Routine::Handle h = routine.Release();
    if (!h) return {};
    auto& promise = h.promise();
    // A routine that runs on a component belongs to it, whoever starts it: its code reads that
    // component, so it must end with that component, not with the starter.
    const bool bound = promise.selfLife != nullptr;
    if (bound ? !promise.selfLife->alive : starter.IsDestroyed()) {
        h.destroy();
        return {};
    }
    Component& owner = bound ? *promise.self : starter;
    promise.self = &owner;
    promise.scheduler = this;
    auto state = std::make_shared<RoutineState>();
    // Listed before its first step, so that a stop from inside that step (its own, its owner's
    // StopAllRoutines, or one from a routine it starts) finds it.
    const std::size_t index = entries_.size();
    entries_.push_back({h, &owner, 0.0, 0, WaitKind::None, state});
    Resume(index);
    if (busy_ == 0 && dirty_) Compact();
    if (!state->running) return {};
    return RoutineHandle(std::move(state));
}

void RoutineScheduler::Resume(std::size_t index) {
    Routine::Handle h = entries_[index].handle;
    RoutineState* state = entries_[index].state.get();
    ++busy_;  // no compaction while a routine runs: indices stay valid
    state->executing = true;
    h.resume();
    state->executing = false;
    --busy_;
    // The vector may have grown while it ran (routines started from it).
    Entry& e = entries_[index];
    if (h.done() || state->stopRequested) {
        Finish(e);
        return;
    }
    // Keep the wait in the list itself: the per-frame scan then touches no coroutine frame.
    const auto& p = h.promise();
    e.kind = p.waitKind;
    e.wakeTime = p.wakeTime;
    e.readyFrame = p.suspendFrame + 1;
}

void RoutineScheduler::Finish(Entry& e) {
    Routine::Handle h = e.handle;
    if (!h) return;
    e.handle = {};
    e.state->running = false;
    dirty_ = true;
    // Last: the frame's locals are destroyed here and their destructors may run game code that
    // starts routines (growing the vector under `e`).
    h.destroy();
}

void RoutineScheduler::Stop(const RoutineHandle& handle) {
    RoutineState* s = handle.State().get();
    if (!s || !s->running) return;
    ++busy_;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        if (e.state.get() != s || !e.handle) continue;
        // A routine cannot be destroyed while it runs (it may be the caller, or further up the
        // stack): it ends when it next suspends.
        if (s->executing)
            s->stopRequested = true;
        else
            Finish(e);
        break;
    }
    --busy_;
    if (busy_ == 0 && dirty_) Compact();
}

// At once, or at its next wait for a routine that is running now (it may be further up the stack).
template <class Pred>
void RoutineScheduler::StopWhere(Pred ends) {
    ++busy_;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        if (!e.handle || !ends(*e.owner)) continue;
        if (e.state->executing)
            e.state->stopRequested = true;
        else
            Finish(e);
    }
    --busy_;
    if (busy_ == 0 && dirty_) Compact();
}

void RoutineScheduler::StopOwnedBy(const Component* owner) {
    StopWhere([owner](const Component& c) { return &c == owner; });
}

void RoutineScheduler::StopDestroyedOwners() {
    StopWhere([](const Component& c) { return c.IsDestroyed(); });
}

void RoutineScheduler::StopAll() {
    ++busy_;
    // Index loop: a local's destructor may start a routine, which is ended in turn.
    for (std::size_t i = 0; i < entries_.size(); ++i) Finish(entries_[i]);
    --busy_;
    entries_.clear();
    dirty_ = false;
}

std::size_t RoutineScheduler::Count() const {
    std::size_t n = 0;
    for (const Entry& e : entries_) n += e.handle ? 1 : 0;
    return n;
}

void RoutineScheduler::ResumeDue() {
    const std::uint64_t frame = Time::FrameCount();
    const double due = Time::GameTime() + kTimeEpsilon;
    ++busy_;
    const std::size_t n =
        entries_.size();  // routines started during the pass wait for later frames
    for (std::size_t i = 0; i < n; ++i) {
        const Entry& e = entries_[i];
        if (!e.handle || e.readyFrame > frame) continue;
        if (e.kind == WaitKind::Seconds && e.wakeTime > due) continue;
        Resume(i);
    }
    --busy_;
    if (busy_ == 0 && dirty_) Compact();
}

void RoutineScheduler::Compact() {
    // Stable: routines resume in the order they were started.
    entries_.erase(
        std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.handle; }),
        entries_.end());
    dirty_ = false;
}

}  // namespace engine
