/*
 * Plays a controller's states on an object and its descendants. Animate binds the controller if
 * needed, takes the transitions that are due, moves the play clocks on, fires the clip events they
 * pass and then writes the pose through the bindings. Event handlers may call back into Play or
 * SetController, so changeSerial_ moves with each entered state, new controller or enabled change,
 * and event loops in progress stop when it differs. bound_ guards the tables that Bind builds from
 * the controller, and paramSerial_ lets a failed search for a transition be remembered.
 */
#include "engine/anim/Animator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/anim/AnimationSystem.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/data/Registry.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace engine {

namespace {
// Transitions one update may take: enough for chains of short states, finite for a cycle of
// zero-length ones.
constexpr int kMaxTransitionsPerUpdate = 8;
// Loop passes one update fires events for; a longer stall skips the events of the rest.
constexpr int kMaxEventPasses = 64;
// CurrentStateName returns a reference, so its empty answer needs a string that outlives the call.
const std::string kNoState;

// Every name ever given to ParameterId, at its id.
std::vector<std::string>& ParameterNames() {
    // Names are appended and never removed or reordered, so an id keeps its meaning for the whole
    // run and is shared by all animators. Being a local static, the list exists as soon as the
    // first caller asks for an id, even during static initialisation.
    static std::vector<std::string> names;
    return names;
}
}  // namespace

void Animator::Register(Registry& r) {
    r.Component<Animator>("Animator")
        .Field("controller", &Animator::controller)
        .Field("unscaledTime", &Animator::unscaledTime);
}

void Animator::OnCreate() {
    GetScene().System<AnimationSystem>().Add(this);
    EnsureController();
}

void Animator::OnDestroy() {
    // The lookup may give null, in which case there is no list left to leave.
    if (AnimationSystem* s = GetScene().FindSystem<AnimationSystem>()) s->Remove(this);
}

// Switching off and on again inside one event handler would pass a plain enabled check; the new
// serial still tells the running event loop that something happened.
void Animator::OnEnabledChanged() { ++changeSerial_; }

// The whole text is the key, so the same parameter missing from two controllers is reported once
// for each. The search is linear, which suits a list that grows by one entry per distinct problem.
void Animator::WarnOnce(const std::string& what) const {
    if (std::find(warned_.begin(), warned_.end(), what) != warned_.end()) return;
    warned_.push_back(what);
    Log::Error("Animator on '" + Name() + "': " + what);
}

// Returns whether a controller matching the name in the field is in place. With an empty field
// that is true just for a controller without a name handed to SetController; clearing the field
// after a load gives false although ctrl_ is still held. A failed load leaves loadedName_ equal to
// the field and ctrl_ null, which is the pair the next call recognises as known bad.
bool Animator::LoadController() {
    if (controller.empty()) return ctrl_ != nullptr && loadedName_.empty();
    if (loadedName_ == controller && !ctrl_) return false;  // known bad, already reported
    loadedName_ = controller;
    SetController(AnimatorController::Load(controller));
    loadedName_ = controller;
    return ctrl_ != nullptr;
}

// Replaces the controller and drops whatever was derived from the old one: parameter values,
// cached indices, the transition memo and both play states. It may be called from an event handler
// in the middle of Animate, so it does not bind here; the next Animate does.
void Animator::SetController(std::shared_ptr<const AnimatorController> c) {
    ctrl_ = std::move(c);
    loadedName_ = ctrl_ ? ctrl_->name : controller;
    // An empty field takes the controller's own name, so that the field and loadedName_ agree
    // afterwards.
    if (ctrl_ && controller.empty()) controller = ctrl_->name;
    loadedName_ = controller;
    params_.assign(ctrl_ ? ctrl_->parameterDefaults.begin() : params_.end(),
                   ctrl_ ? ctrl_->parameterDefaults.end() : params_.end());
    ++paramSerial_;
    // The cached numbers are positions in the old controller's parameter list, and the same name
    // may sit elsewhere in the new one.
    parameterIndexOf_.clear();
    conditionMemo_.valid = false;
    // The curve rows and state infos still point into the old controller until Bind runs again, so
    // Animate and ApplyPose look at this flag before using them.
    bound_ = false;
    blending_ = false;
    current_ = source_ = PlayState{};
    playRequested_ = false;
    ++changeSerial_;
}

void Animator::SetBool(std::string_view parameter, bool value) {
    if (!EnsureController()) return;
    const int i = ctrl_->FindParameter(parameter);
    if (i < 0) return WarnOnce("no bool parameter \"" + std::string(parameter) + "\" in " + ctrl_->name);
    // An unchanged value leaves paramSerial_ alone, so code that sets the same flag every frame
    // does not force a new search through the transitions.
    if (params_[static_cast<std::size_t>(i)] == value) return;
    params_[static_cast<std::size_t>(i)] = value;
    ++paramSerial_;
}

// Unlike SetBool this does not load the controller: before one is in place the answer is false,
// even for a parameter whose default is true.
bool Animator::GetBool(std::string_view parameter) const {
    if (!ctrl_) return false;
    const int i = ctrl_->FindParameter(parameter);
    if (i < 0) {
        WarnOnce("no bool parameter \"" + std::string(parameter) + "\" in " + ctrl_->name);
        return false;
    }
    return params_[static_cast<std::size_t>(i)];
}

// Gives a name its position in the shared list, adding it if it is new: the first name asked for
// gets 0, the next new one 1. No controller is involved, so an id can be taken before any is
// loaded. The search compares strings one by one, so callers gain by keeping the id.
AnimParameterId Animator::ParameterId(std::string_view parameter) {
    std::vector<std::string>& names = ParameterNames();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == parameter) return {static_cast<int>(i)};
    names.emplace_back(parameter);
    return {static_cast<int>(names.size() - 1)};
}

// Fills this animator's slot for one id with the parameter's index in the current controller, or a
// negative number if it has none. Needs ctrl_, which both callers check first, and an id that came
// from ParameterId, as it indexes the name list directly.
int Animator::ResolveParameter(AnimParameterId parameter) const {
    if (parameter.value < 0) return -1;
    const std::size_t id = static_cast<std::size_t>(parameter.value);
    // Ids are shared by all animators, so this one may meet them with gaps: id 5 on an empty table
    // makes six slots, and the five before it stay unresolved until they are asked for.
    if (id >= parameterIndexOf_.size()) parameterIndexOf_.resize(id + 1, kUnresolved);
    const std::string& name = ParameterNames()[id];
    const int i = ctrl_->FindParameter(name);
    // Said once here, where a name would say it at every call (and once).
    if (i < 0) WarnOnce("no bool parameter \"" + name + "\" in " + ctrl_->name);
    parameterIndexOf_[id] = i;
    return i;
}

void Animator::SetBool(AnimParameterId parameter, bool value) {
    if (!EnsureController()) return;
    const int i = ParameterIndex(parameter);
    if (i < 0 || params_[static_cast<std::size_t>(i)] == value) return;
    params_[static_cast<std::size_t>(i)] = value;
    ++paramSerial_;
}

bool Animator::GetBool(AnimParameterId parameter) const {
    if (!ctrl_) return false;
    const int i = ParameterIndex(parameter);
    return i >= 0 && params_[static_cast<std::size_t>(i)];
}

bool Animator::HasState(std::string_view state) const { return ctrl_ && ctrl_->FindState(state) >= 0; }

const std::string& Animator::CurrentStateName() const {
    return ctrl_ && current_.state >= 0 ? ctrl_->states[static_cast<std::size_t>(current_.state)].name : kNoState;
}

// During a blend this is already true for the state being faded in and false for the one fading
// out, because current_ moves to the new state when the transition starts.
bool Animator::IsPlaying(std::string_view state) const { return CurrentStateName() == state; }

// The fresh flag makes the first advance include events lying exactly on the entry time; later
// advances leave out their starting point. The serial changes even when a state is entered again
// from itself, so a restart is noticed too.
void Animator::Enter(int state, double normalized) {
    current_ = PlayState{state, normalized, true};
    ++changeSerial_;
}

// Jumps without a blend, and restarts the state if it is already playing. A time above 1 is kept:
// 2.5 starts a looping clip in the middle of its third pass, while a clip that does not loop shows
// its end.
void Animator::Play(std::string_view state, float normalizedTime) {
    if (!EnsureController()) return;
    const int s = ctrl_->FindState(state);
    if (s < 0) return WarnOnce("no state \"" + std::string(state) + "\" in " + ctrl_->name);
    blending_ = false;
    Enter(s, std::max(0.0f, normalizedTime));
    // Without this, an Animate that follows a pause, or the very first one, would enter the
    // default state over the requested one.
    playRequested_ = true;
}

// Blends to a state from its start, even if it is the current one, which then fades from its old
// position into a new run. Zero seconds cuts straight over, and so does any length when there is
// no state to fade from.
void Animator::CrossFade(std::string_view state, float seconds) {
    if (!EnsureController()) return;
    const int s = ctrl_->FindState(state);
    if (s < 0) return WarnOnce("no state \"" + std::string(state) + "\" in " + ctrl_->name);
    AnimTransition t;
    t.to = s;
    t.duration = std::max(0.0f, seconds);
    if (current_.state < 0) {
        Enter(s, 0.0);
    } else {
        StartTransition(t);
    }
    playRequested_ = true;
}

// Shared by CrossFade and the controller's own transitions. Two states can blend at a time: if A
// to B is interrupted halfway by C, the blend restarts as B to C and A stops contributing at once.
void Animator::StartTransition(const AnimTransition& t) {
    if (t.duration > 0.0f && current_.state >= 0) {
        // An interrupted blend continues from the state it was heading for.
        source_ = current_;
        blending_ = true;
        blendTime_ = 0.0f;
        blendDuration_ = t.duration;
    } else {
        blending_ = false;
    }
    Enter(t.to, 0.0);
}

// Every condition must match, so a transition with an empty list holds at once.
bool Animator::ConditionsHold(const AnimTransition& t) const {
    for (const AnimCondition& c : t.conditions)
        if (params_[static_cast<std::size_t>(c.parameter)] != c.value) return false;
    return true;
}

bool Animator::TryConditionTransition() {
    ConditionMemo& memo = conditionMemo_;
    // The outcome depends on the parameters, the current state and whether a blend runs, so a
    // search that found nothing need not be repeated while these three are the same.
    if (memo.valid && memo.params == paramSerial_ && memo.state == current_.state && memo.blending == blending_)
        return false;
    // From-any transitions first; a state's own ones wait until a blend into it is over.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1 && blending_) break;
        // List order is priority within a pass: the first transition that holds is taken.
        for (const AnimTransition& t : ctrl_->transitions) {
            if (t.hasExitTime) continue;
            if (pass == 0 ? t.from != -1 : t.from != current_.state) continue;
            // Parameters are not reset by a transition, so a from-any one whose condition stays
            // true would otherwise restart its own target again and again.
            if (pass == 0 && t.to == current_.state && !t.canTransitionToSelf) continue;
            if (!ConditionsHold(t)) continue;
            memo.valid = false;
            StartTransition(t);
            return true;
        }
    }
    memo = {paramSerial_, current_.state, blending_, true};
    return false;
}

// Finds the exit-time transition that comes due first and returns its index, or -1. seconds is how
// long the current state must still play to reach it, and landing the normalised time to stop at,
// negative when the state has no length. Nothing is changed here, so an answer that lies beyond
// this update can be dropped and worked out afresh in the next.
int Animator::NextExitTransition(float& seconds, double& landing) const {
    const StateInfo& st = states_[static_cast<std::size_t>(current_.state)];
    if (!st.hasExit) return -1;
    const float length = st.length;
    const bool loop = st.loop;
    const double n = current_.normalized;
    int best = -1;
    float bestSeconds = 0.0f;
    double bestLanding = -1.0;
    for (std::size_t i = 0; i < ctrl_->transitions.size(); ++i) {
        const AnimTransition& t = ctrl_->transitions[i];
        if (!t.hasExitTime) continue;
        // A from-any exit is measured on the current state's clock and may interrupt a blend; a
        // state's own exits wait until the blend into it is over.
        if (t.from == -1) {
            if (t.to == current_.state && !t.canTransitionToSelf) continue;
        } else if (t.from != current_.state || blending_) {
            continue;
        }
        if (!ConditionsHold(t)) continue;
        float wait;
        double land = -1.0;  // a pose needs no landing point: it is over as soon as it starts
        if (length <= 0.0f) {
            wait = 0.0f;
        } else if (st.speed <= 0.0f) {
            continue;  // a frozen state never reaches its exit time
        } else {
            double due = t.exitTime;
            // With exitTime 0.75 and n at 3.9, this pass's moment 3.75 is gone, so due becomes
            // 4.75; at length 2 and speed 1 the wait is 1.7 seconds. An exit time of 1 or more
            // counts passes since entry instead: 2 comes due once, after two full passes.
            if (loop && t.exitTime < 1.0f) {
                // Each pass of a loop has its exit moment; take the next one.
                due = std::floor(n) + t.exitTime;
                if (due < n) due += 1.0;
            }
            wait = due <= n ? 0.0f : static_cast<float>((due - n) * length / st.speed);
            // An exit already passed, because its conditions came true late, is taken where the
            // clock stands: due 0.9 with n at 1.2 lands on 1.2, so the clock does not step back
            // and events are not passed twice.
            land = std::max(due, n);
        }
        // The strict comparison gives a tie to the transition that is earlier in the list.
        if (best < 0 || wait < bestSeconds) {
            best = static_cast<int>(i);
            bestSeconds = wait;
            bestLanding = land;
        }
    }
    seconds = bestSeconds;
    landing = bestLanding;
    return best;
}

// Turns normalised time into clip seconds. For a length of 4, 2.25 gives 1 second in a loop, and 4
// seconds, the end, in a clip that does not loop. A state without a clip or length is sampled at
// 0.
float Animator::SampleTime(const PlayState& p) const {
    const StateInfo& st = states_[static_cast<std::size_t>(p.state)];
    if (!st.clip || st.length <= 0.0f) return 0.0f;
    if (st.loop) return static_cast<float>((p.normalized - std::floor(p.normalized)) * st.length);
    return static_cast<float>(std::min(p.normalized, 1.0) * st.length);
}

// Fires the events after from and up to and including to; includeFrom adds those exactly at from.
// Leaving the start out lets consecutive frames share a boundary without firing its event twice.
// False means that a handler changed the playback or switched the animator off, and the caller
// must not go on with its old figures.
bool Animator::FireEvents(const AnimationClip& clip, float from, float to, bool includeFrom) {
    for (const AnimEvent& e : clip.events) {
        // Events are sorted by time, so none after this one can be in the span.
        if (e.time > to) break;
        if (e.time < from || (e.time == from && !includeFrom)) continue;
        const unsigned serial = changeSerial_;
        if (Registry::Instance().InvokeMethod(GetObject(), e.method) == 0)
            WarnOnce("no component has the method \"" + e.method + "\" that clip \"" + clip.name + "\" calls");
        // Checked before the loop reads another event, since the handler may have replaced the
        // controller that owns the clip.
        if (serial != changeSerial_ || !IsActiveAndEnabled()) return false;
    }
    return true;
}

// Inline: most states raise no events, and this is all they need every frame.
inline bool Animator::AdvancePlay(PlayState& p, float seconds, double exactTarget) {
    const StateInfo& st = states_[static_cast<std::size_t>(p.state)];
    const float length = st.length;
    const double n0 = p.normalized;
    const bool fresh = p.fresh;
    double n1;
    // Storing the landing point itself avoids the rounding of a trip through seconds and back,
    // which could stop just short of an exit or an event on it.
    if (exactTarget >= 0.0)
        n1 = exactTarget;
    else if (length <= 0.0f)
        n1 = std::max(n0, 1.0);
    else
        n1 = n0 + static_cast<double>(seconds) * st.speed / length;
    // The clock is stored before events fire: a handler that calls Play replaces the state behind
    // p, and a store after that would overwrite the new position.
    p.normalized = n1;
    p.fresh = false;
    return !st.events || FireSpanEvents(*st.clip, length, n0, n1, fresh);
}

// Cuts the stretch from n0 to n1 into spans within single passes of the clip. For a loop of length
// 2 going from 0.9 to 3.25, it fires the rest of the first pass after 1.8, two complete passes,
// and then 0 to 0.5. A clip without length fires its events at time 0 once, on entry.
bool Animator::FireSpanEvents(const AnimationClip& clip, float length, double n0, double n1, bool fresh) {
    if (length <= 0.0f) return fresh ? FireEvents(clip, 0.0f, 0.0f, true) : true;
    if (!clip.loop) {
        // The clock of a clip that does not loop runs on past 1, but its last events fired when it
        // got there. A state entered at or beyond the end still gets the events lying exactly on
        // it.
        if (n0 >= 1.0 && !fresh) return true;
        return FireEvents(clip, static_cast<float>(std::min(n0, 1.0) * length),
                          static_cast<float>(std::min(n1, 1.0) * length), fresh);
    }
    const double c0 = std::floor(n0), c1 = std::floor(n1);
    const float f0 = static_cast<float>((n0 - c0) * length);
    const float f1 = static_cast<float>((n1 - c1) * length);
    if (c0 == c1) return FireEvents(clip, f0, f1, fresh);
    if (!FireEvents(clip, f0, length, fresh)) return false;
    const double full = std::min(c1 - c0 - 1.0, static_cast<double>(kMaxEventPasses));
    for (double k = 0; k < full; ++k)
        if (!FireEvents(clip, 0.0f, length, true)) return false;
    return FireEvents(clip, 0.0f, f1, true);
}

// Moves the current state and, during a blend, the outgoing one by the same seconds. False means
// that an event changed the playback, so the caller must drop the rest of its plan for this
// update. The exact target belongs to the current state's clock; the outgoing state goes by
// seconds alone.
bool Animator::Advance(float seconds, double exactCurrentTarget) {
    const unsigned serial = changeSerial_;
    if (!AdvancePlay(current_, seconds, exactCurrentTarget) || serial != changeSerial_) return false;
    if (blending_) {
        // The old state keeps playing, and raising its events, while it fades out.
        if (!AdvancePlay(source_, seconds, -1.0) || serial != changeSerial_) return false;
        // The fade is counted in update seconds, unaffected by the speed of either state.
        blendTime_ += seconds;
        if (blendTime_ >= blendDuration_) blending_ = false;
    }
    return true;
}

void Animator::Animate(float gameDelta, float realDelta, bool wasLive) {
    if (!EnsureController()) return;
    if (!bound_) Bind();
    // An animator coming back from a pause starts over in the default state, unless Play or
    // CrossFade was called in the meantime. This is also how the first update gets its state.
    if ((!wasLive && !playRequested_) || current_.state < 0) {
        blending_ = false;
        Enter(ctrl_->defaultState, 0.0);
    }
    playRequested_ = false;
    float remaining = unscaledTime ? realDelta : gameDelta;
    if (remaining < 0.0f) remaining = 0.0f;
    bool conditionsChecked = false;
    // The last round looks for no exit, so the time left is spent in whatever state has been
    // reached and the loop ends even if zero-length states lead round in a circle.
    for (int guard = 0; guard <= kMaxTransitionsPerUpdate; ++guard) {
        if (!conditionsChecked) {
            conditionsChecked = true;
            const ConditionMemo& memo = conditionMemo_;
            // The same test opens TryConditionTransition; made here, it spares the call in the
            // usual frame where nothing changed.
            if (!memo.valid || memo.params != paramSerial_ || memo.state != current_.state || memo.blending != blending_)
                TryConditionTransition();
        }
        float wait = 0.0f;
        double landing = -1.0;
        const int exit = guard < kMaxTransitionsPerUpdate && states_[static_cast<std::size_t>(current_.state)].hasExit
                             ? NextExitTransition(wait, landing)
                             : -1;
        // For an update of 0.1 seconds with an exit due in 0.04, the old state plays 0.04 and the
        // next one gets the remaining 0.06. An exit further off than the time left waits for a
        // later update.
        if (exit >= 0 && wait <= remaining) {
            const AnimTransition& t = ctrl_->transitions[static_cast<std::size_t>(exit)];
            // Land exactly on the exit moment, so that an event there fires once and the next
            // state gets exactly the time that is left.
            const double target = landing;
            if (!Advance(wait, target)) break;
            remaining -= wait;
            StartTransition(t);
            // The newly entered state may have a condition transition that already holds, so the
            // next round searches again.
            conditionsChecked = false;
            continue;
        }
        Advance(remaining, -1.0);
        break;
    }
    // An event may have handed over another controller, which binds and enters its default
    // state at the next update; the pose of this one would index its bindings with the old ones.
    if (IsActiveAndEnabled() && !GetObject().IsDestroyed() && bound_ && current_.state >= 0) ApplyPose();
}

// Builds the tables the frame loop reads, so that no path, component or curve is looked up while
// playing. It needs ctrl_ and runs once per controller, at the first Animate after it was set. The
// vectors get their full size before pointers into them are stored; growing them later would leave
// those pointers dangling.
void Animator::Bind() {
    bound_ = true;
    const std::size_t n = ctrl_->bindings.size();
    targets_.assign(n, Target{});
    rest_.assign(n, AnimValue{});
    restTexts_.assign(n, std::string());
    kinds_.resize(n);
    written_.assign(n, WrittenRotation{});
    onlyRotations_ = true;
    for (std::size_t i = 0; i < n; ++i) {
        kinds_[i] = KindOf(ctrl_->bindings[i].property);
        onlyRotations_ = onlyRotations_ && kinds_[i] == AnimValueKind::Quat;
    }
    // One row per clip and one column per binding: with 5 bindings, clip 2 and binding 3 meet at
    // slot 13. A null slot means that the clip does not animate that property, which then shows
    // its rest value.
    curveOf_.assign(ctrl_->clips.size() * n, nullptr);
    keyHints_.assign(ctrl_->clips.size() * n, 0);
    for (std::size_t c = 0; c < ctrl_->clips.size(); ++c)
        for (const AnimCurve& curve : ctrl_->clips[c].curves)
            curveOf_[c * n + static_cast<std::size_t>(curve.binding)] = &curve;
    // Each rotation segment's far key as Quaternion::Lerp turns it (negated when it lies the long
    // way round), so that the pose need not decide it every frame.
    towardsOf_.assign(curveOf_.size(), nullptr);
    // Counted first and filled in a second pass, because towardsOf_ points into towards_. A curve
    // of k keys has k - 1 segments of four floats; one with fewer than two keys gets no row, and
    // SampleRotation returns before it would need one.
    std::size_t floats = 0;
    for (const AnimCurve* curve : curveOf_)
        if (curve && KindOf(curve->property) == AnimValueKind::Quat && curve->times.size() > 1)
            floats += (curve->times.size() - 1) * 4;
    towards_.assign(floats, 0.0f);
    floats = 0;
    for (std::size_t k = 0; k < curveOf_.size(); ++k) {
        const AnimCurve* curve = curveOf_[k];
        if (!curve || KindOf(curve->property) != AnimValueKind::Quat || curve->times.size() < 2) continue;
        float* to = towards_.data() + floats;
        towardsOf_[k] = to;
        for (std::size_t key = 0; key + 1 < curve->times.size(); ++key, to += 4) {
            const float* a = curve->values.data() + key * 4;
            const float* b = a + 4;
            // A quaternion and its negative are the same rotation, and a negative dot product
            // means that the negated key is the nearer of the two.
            const bool flip = Quaternion::Dot({a[0], a[1], a[2], a[3]}, {b[0], b[1], b[2], b[3]}) < 0.0f;
            for (int i = 0; i < 4; ++i) to[i] = flip ? -b[i] : b[i];
        }
        floats += (curve->times.size() - 1) * 4;
    }
    states_.assign(ctrl_->states.size(), StateInfo{});
    for (std::size_t i = 0; i < states_.size(); ++i) {
        const AnimatorState& st = ctrl_->states[i];
        StateInfo& info = states_[i];
        info.length = ctrl_->StateLength(static_cast<int>(i));
        info.speed = st.speed;
        // A state without a clip keeps its null rows, so each binding shows its rest value while
        // it plays.
        if (st.clip < 0) continue;
        const std::size_t c = static_cast<std::size_t>(st.clip);
        info.clip = &ctrl_->clips[c];
        info.curves = curveOf_.data() + c * n;
        info.hints = keyHints_.data() + c * n;
        info.towards = towardsOf_.data() + c * n;
        info.loop = info.clip->loop;
        info.events = !info.clip->events.empty();
    }
    // Marks the states an exit-time transition can leave, so that Animate skips the search for the
    // others. One from any state marks them all.
    for (const AnimTransition& t : ctrl_->transitions) {
        if (!t.hasExitTime) continue;
        if (t.from < 0)
            for (StateInfo& info : states_) info.hasExit = true;
        else if (static_cast<std::size_t>(t.from) < states_.size())
            states_[static_cast<std::size_t>(t.from)].hasExit = true;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const AnimBinding& b = ctrl_->bindings[i];
        Transform* t = b.path.empty() ? &GetTransform() : GetTransform().Find(b.path);
        if (!t) {
            // The target stays not ok, so this binding is passed over in every pose while the
            // others still play.
            WarnOnce("no child \"" + b.path + "\" for the " + PropertyName(b.property) + " curves of " + ctrl_->name);
            continue;
        }
        Target& target = targets_[i];
        target.transform.Reset(t);
        switch (b.property) {
            case AnimProperty::TextText:
            case AnimProperty::TextColor:
            case AnimProperty::TextAlpha:
            case AnimProperty::TextFontSize:
            case AnimProperty::TextEnabled:
                target.text.Reset(t->GetObject().GetComponent<Text>());
                if (!target.text) {
                    WarnOnce("no Text on \"" + (b.path.empty() ? Name() : b.path) + "\" for the " +
                             PropertyName(b.property) + " curves of " + ctrl_->name);
                    continue;
                }
                break;
            case AnimProperty::ImageColor:
            case AnimProperty::ImageAlpha:
            case AnimProperty::ImageEnabled:
                target.image.Reset(t->GetObject().GetComponent<Image>());
                if (!target.image) {
                    WarnOnce("no Image on \"" + (b.path.empty() ? Name() : b.path) + "\" for the " +
                             PropertyName(b.property) + " curves of " + ctrl_->name);
                    continue;
                }
                break;
            default:
                break;
        }
        // Set after the Transform and any component the property needs were found, which lets
        // ReadCurrent use them without checks.
        target.ok = true;
        // The rest value is what the property holds at this moment. After a change of controller
        // that includes whatever the previous one last wrote.
        rest_[i] = ReadCurrent(static_cast<int>(i));
        if (b.property == AnimProperty::TextText) {
            // An AnimValue merely points at its string and the label's own text will be
            // overwritten by curves, so the original is copied into storage that lives as long as
            // the binding.
            restTexts_[i] = target.text->text;
            rest_[i].text = &restTexts_[i];
        }
    }
}

// Reads a property in the layout its curves use, with the floats it does not need left at 0. Text
// is left null because a pointer to the live label would follow its changes; Bind sets it to a
// copy.
AnimValue Animator::ReadCurrent(int binding) const {
    AnimValue v;
    const Target& t = targets_[static_cast<std::size_t>(binding)];
    auto put3 = [&](Vector3 p) { v.f[0] = p.x, v.f[1] = p.y, v.f[2] = p.z; };
    auto putColor = [&](Color c) { v.f[0] = c.r, v.f[1] = c.g, v.f[2] = c.b, v.f[3] = c.a; };
    switch (ctrl_->bindings[static_cast<std::size_t>(binding)].property) {
        case AnimProperty::Position: put3(t.transform->LocalPosition()); break;
        case AnimProperty::Scale: put3(t.transform->LocalScale()); break;
        case AnimProperty::Rotation: {
            const Quaternion q = t.transform->LocalRotation();
            v.f[0] = q.x, v.f[1] = q.y, v.f[2] = q.z, v.f[3] = q.w;
            break;
        }
        case AnimProperty::Active: v.flag = t.transform->GetObject().ActiveSelf(); break;
        case AnimProperty::TextText: break;
        case AnimProperty::TextColor: putColor(t.text->color); break;
        case AnimProperty::TextAlpha: v.f[0] = t.text->color.a; break;
        case AnimProperty::TextFontSize: v.f[0] = t.text->fontSize; break;
        case AnimProperty::TextEnabled: v.flag = t.text->Enabled(); break;
        case AnimProperty::ImageColor: putColor(t.image->color); break;
        case AnimProperty::ImageAlpha: v.f[0] = t.image->color.a; break;
        case AnimProperty::ImageEnabled: v.flag = t.image->Enabled(); break;
    }
    return v;
}

namespace {

// The Quat path of AnimCurve::Sample, the same arithmetic to the bit, for the pose's commonest
// curve: no kind dispatch and no value built and copied. `towards` is the curve's row made at
// Bind: Lerp's turn of each far key.
inline void SampleRotation(const AnimCurve& curve, const float* towards, float time, std::uint32_t& hint,
                           float* out) {
    // KeyAfter needs at least one key. If the four zeros reach WriteRotation as they are,
    // Normalize turns them into the identity.
    const std::size_t count = curve.times.size();
    if (count == 0) {
        out[0] = out[1] = out[2] = out[3] = 0.0f;
        return;
    }
    // With keys at 0, 1 and 2, time 1 gives next 2 and at 1, so the blend starts exactly on the
    // middle key. Time 2 gives next 3, the count, and holds the last key; a time before 0 gives
    // next 0 and holds the first.
    const std::size_t next = curve.KeyAfter(time, hint);
    const std::size_t at = next == 0 ? 0 : next - 1;
    const float* a = curve.values.data() + at * 4;
    if (next == 0 || next == count) {
        out[0] = a[0], out[1] = a[1], out[2] = a[2], out[3] = a[3];
        return;
    }
    const float* b = towards + at * 4;
    const float t0 = curve.times[at], t1 = curve.times[next];
    // With t0 <= time < t1 both differences are rounded the same way, so u lies in 0..1 and
    // Lerp's clamp would leave it as it is.
    const float u = t1 > t0 ? (time - t0) / (t1 - t0) : 1.0f;
    const Quaternion q =
        Quaternion{a[0] + (b[0] - a[0]) * u, a[1] + (b[1] - a[1]) * u, a[2] + (b[2] - a[2]) * u,
                   a[3] + (b[3] - a[3]) * u}
            .Normalized();
    out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
}

}  // namespace

namespace {

// Quaternion::Normalized to the bit, also telling whether q was left as it is: its length came
// out exactly 1, and x / 1 is x. A normalised quaternion mostly is such a fixed point.
inline Quaternion Normalize(Quaternion q, bool& unchanged) {
    const float m = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    unchanged = m == 1.0f;
    if (unchanged) return q;
    // A length near zero has no direction to keep, and dividing by it would give huge or undefined
    // numbers, so the identity stands in.
    return m > 1e-12f ? Quaternion{q.x / m, q.y / m, q.z / m, q.w / m} : Quaternion::Identity();
}

}  // namespace

// Bits, not values: a kept write must be the one the same input would make. The transform keeps
// what SetLocalRotation would, the input normalised twice; the second is skipped when the first
// changed nothing, since it would then change nothing either.
inline void Animator::WriteRotation(WrittenRotation& w, Transform& tr, const float* in, bool rest) {
    const Quaternion held = tr.LocalRotation();
    // Set ahead of the early return, as a curve may produce the very bits the rest value has.
    // PoseRotations relies on the flag to know where the last value came from.
    w.atRest = rest;
    // The transform is compared as well as the input: if other code turned the bone since, the
    // input alone would look unchanged and the pose would not be restored.
    if (w.valid && std::memcmp(w.in, in, sizeof w.in) == 0 && std::memcmp(&w.out, &held, sizeof held) == 0) return;
    bool fixed = false;
    const Quaternion q = Normalize(Quaternion{in[0], in[1], in[2], in[3]}, fixed);
    std::memcpy(w.in, in, sizeof w.in);
    w.valid = true;
    // The transform already has this rotation, so it is not touched. What it holds is remembered
    // rather than q, so that the bit comparison succeeds next time.
    if (held == q) {
        w.out = held;
        return;
    }
    w.out = fixed ? q : Normalize(q, fixed);
    tr.SetNormalizedLocalRotation(w.out);
}

// Stores one value in its target if that is still there; a Transform, Text or Image gone since
// Bind is passed over. Active and enabled flags can run other code when they change, so a caller
// must expect the controller to have been replaced on return.
void Animator::Write(int binding, const AnimValue& v) {
    Target& t = targets_[static_cast<std::size_t>(binding)];
    Transform* tr = t.transform.Get();
    if (!t.ok || !tr) return;
    const Vector3 v3{v.f[0], v.f[1], v.f[2]};
    const Color c{v.f[0], v.f[1], v.f[2], v.f[3]};
    // Unchanged values are not written: a moved Transform tells physics a kinematic body moved.
    switch (ctrl_->bindings[static_cast<std::size_t>(binding)].property) {
        case AnimProperty::Position:
            if (!(tr->LocalPosition() == v3)) tr->SetLocalPosition(v3);
            break;
        case AnimProperty::Scale:
            if (!(tr->LocalScale() == v3)) tr->SetLocalScale(v3);
            break;
        case AnimProperty::Rotation:
            WriteRotation(written_[static_cast<std::size_t>(binding)], *tr, v.f, false);
            break;
        case AnimProperty::Active:
            if (tr->GetObject().ActiveSelf() != v.flag) tr->GetObject().SetActive(v.flag);
            break;
        case AnimProperty::TextText:
            if (Text* text = t.text.Get(); text && v.text && text->text != *v.text) text->text = *v.text;
            break;
        case AnimProperty::TextColor:
            if (Text* text = t.text.Get()) text->color = c;
            break;
        case AnimProperty::TextAlpha:
            if (Text* text = t.text.Get()) text->color.a = v.f[0];
            break;
        case AnimProperty::TextFontSize:
            if (Text* text = t.text.Get()) text->fontSize = v.f[0];
            break;
        case AnimProperty::TextEnabled:
            if (Text* text = t.text.Get(); text && text->Enabled() != v.flag) text->SetEnabled(v.flag);
            break;
        case AnimProperty::ImageColor:
            if (Image* image = t.image.Get()) image->color = c;
            break;
        case AnimProperty::ImageAlpha:
            if (Image* image = t.image.Get()) image->color.a = v.f[0];
            break;
        case AnimProperty::ImageEnabled:
            if (Image* image = t.image.Get(); image && image->Enabled() != v.flag) image->SetEnabled(v.flag);
            break;
    }
}

// Takes a state's rows and its clip time as they are now. Without a clip the rows stay null, which
// the readers take as rest values throughout.
inline Animator::Sampled Animator::SampledOf(const PlayState& p) const {
    Sampled s;
    const StateInfo& st = states_[static_cast<std::size_t>(p.state)];
    if (!st.clip) return s;
    s.curves = st.curves;
    s.hints = st.hints;
    s.towards = st.towards;
    s.time = SampleTime(p);
    return s;
}

// A property without a curve in this clip gives its rest value, so what one state animated goes
// back when the next state leaves it alone. Not const, because sampling updates the key hints. Two
// states with the same clip share those hints; KeyAfter checks a hint before trusting it, so
// sharing costs time at worst.
AnimValue Animator::ValueOf(const Sampled& s, std::size_t binding) {
    const AnimCurve* curve = s.curves ? s.curves[binding] : nullptr;
    if (!curve) return rest_[binding];
    if (kinds_[binding] != AnimValueKind::Quat) return curve->Sample(s.time, s.hints[binding]);
    AnimValue v;
    SampleRotation(*curve, s.towards[binding], s.time, s.hints[binding], v.f);
    return v;
}

inline void Animator::RotationOf(const Sampled& s, std::size_t binding, float* out) {
    const AnimCurve* curve = s.curves ? s.curves[binding] : nullptr;
    if (!curve) {
        std::memcpy(out, rest_[binding].f, sizeof rest_[binding].f);
        return;
    }
    SampleRotation(*curve, s.towards[binding], s.time, s.hints[binding], out);
}

// A skeleton's pose, one state and nothing but rotations: what ApplyPose does for it, with the
// bones the state leaves at rest passed over while they hold what their rest wrote.
void Animator::PoseRotations(const Sampled& to) {
    const std::size_t n = targets_.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Target& target = targets_[i];
        if (!target.ok) continue;
        Transform* tr = target.transform.Get();
        if (!tr) continue;
        WrittenRotation& w = written_[i];
        const AnimCurve* curve = to.curves ? to.curves[i] : nullptr;
        if (!curve) {
            // Rest values do not change between binds, so if the last write was the rest and the
            // bone still holds it, there is nothing to work out. A bone turned by other code fails
            // the comparison and is put back.
            if (w.atRest && SameBits(tr->LocalRotation(), w.out)) continue;
            WriteRotation(w, *tr, rest_[i].f, true);
            continue;
        }
        float q[4];
        SampleRotation(*curve, to.towards[i], to.time, to.hints[i], q);
        WriteRotation(w, *tr, q, false);
    }
}

void Animator::ApplyPose() {
    const std::size_t n = ctrl_->bindings.size();
    if (n == 0) return;
    // The second test keeps the weight below from dividing by zero.
    const bool blend = blending_ && blendDuration_ > 0.0f;
    // Both states are read before anything is written: a write that reaches other code (an
    // object switched on or off) cannot change which pose this one is.
    const Sampled to = SampledOf(current_);
    // The source's values are read only while blending.
    const Sampled from = blend ? SampledOf(source_) : Sampled{};
    if (!blend && onlyRotations_) return PoseRotations(to);
    // The weight belongs to the new state: 0.1 seconds into a blend of 0.4 gives 0.25, a quarter
    // new and three quarters old.
    const float w = blend ? Mathf::Clamp01(blendTime_ / blendDuration_) : 1.0f;
    for (std::size_t i = 0; i < n; ++i) {
        Target& target = targets_[i];
        if (!target.ok) continue;
        const AnimValueKind kind = kinds_[i];
        if (kind == AnimValueKind::Quat) {
            // Only rotations are quaternions: sampled, blended (Blend's arithmetic) and written
            // without building values.
            Transform* tr = target.transform.Get();
            if (!tr) continue;
            float q[4];
            RotationOf(to, i, q);
            if (blend) {
                float f[4];
                RotationOf(from, i, f);
                const Quaternion r = Quaternion::Lerp({f[0], f[1], f[2], f[3]}, {q[0], q[1], q[2], q[3]}, w);
                q[0] = r.x, q[1] = r.y, q[2] = r.z, q[3] = r.w;
            }
            // Marked as not at rest even if both inputs were rest values. That is merely cautious:
            // the first PoseRotations afterwards goes through WriteRotation once and sets the
            // flag.
            WriteRotation(written_[i], *tr, q, false);
            continue;
        }
        // Text values carry a pointer to the clip's or the rest string, so no string is copied
        // unless Write finds that the label differs.
        const AnimValue value = blend ? Blend(kind, ValueOf(from, i), ValueOf(to, i), w) : ValueOf(to, i);
        Write(static_cast<int>(i), value);
        // A write that ran other code may have handed over another controller: its bindings are
        // not these (the next update binds them).
        if (!bound_) return;
    }
}

}  // namespace engine
