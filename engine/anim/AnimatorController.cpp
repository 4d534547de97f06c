/*
 * Turns the JSON text of an animation controller into a checked AnimatorController and keeps the
 * result by name. Load looks in the cache first, then reads the file and hands the text to Parse,
 * which runs the nested Read functions over the JSON tree. These share one Reader, which tracks
 * where in the document they are; the first mismatch makes each of them return false, up to Parse,
 * and the half-built controller is dropped. Names are resolved to indices while reading, so
 * parameters and clips come before states, and states before transitions. Bindings are numbered
 * last, once all curves are known.
 */
#include "engine/anim/AnimatorController.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/data/Assets.h"
#include "engine/data/Registry.h"
#include "engine/json/JsonNode.h"

namespace engine {

using Json = nlohmann::json;

// Compares names exactly and returns the index into states, or -1 when none matches.
// ReadController also calls it while the list is still growing, and then it sees just the states
// read so far.
int AnimatorController::FindState(std::string_view state) const {
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].name == state) return static_cast<int>(i);
    return -1;
}

// The same linear search over parameterNames; the index also fits parameterDefaults, because the
// two lists are filled in pairs.
int AnimatorController::FindParameter(std::string_view parameter) const {
    for (std::size_t i = 0; i < parameterNames.size(); ++i)
        if (parameterNames[i] == parameter) return static_cast<int>(i);
    return -1;
}

// Seconds one pass takes at speed 1; the state's own speed is not applied here. A state without a
// clip (negative index) counts as 1 second long, so normalized time still advances in it. The
// state index is not checked: a -1 from FindState must not be passed in.
float AnimatorController::StateLength(int state) const {
    const int clip = states[static_cast<std::size_t>(state)].clip;
    return clip < 0 ? 1.0f : clips[static_cast<std::size_t>(clip)].length;
}

namespace {

constexpr std::size_t kMaxShownValue = 60;

std::string Describe(const Json& j) { return JsonAccess::Wrap(j).Describe(kMaxShownValue); }
// Wraps the float as JSON so that a limit in a message is printed the same way as the value found.
std::string Describe(float v) { return JsonAccess::Wrap(Json(v)).Describe(kMaxShownValue); }

// Reads one controller file, remembering the JSON path for the first error.
class Reader {
public:
    explicit Reader(const std::string& file) : file_(file) {}

    // Returns false like FailText, so a reader can report and leave in one statement: return
    // r.Fail(...).
    bool Fail(std::string_view expected, const Json& found) { return FailText(expected, Describe(found)); }
    // Keeps the first error and ignores later ones, as the first is the one nearest the cause. The
    // path is the open scopes joined, without the leading dot: a bad time in the third key of clip
    // run's first curve gives "clips.run.curves[0].keys[2][0]". With no scope open it says "top
    // level".
    bool FailText(std::string_view expected, std::string_view found) {
        if (!error_.empty()) return false;
        std::string path;
        for (const auto& p : path_) path += p;
        if (!path.empty() && path.front() == '.') path.erase(0, 1);
        error_ = file_ + ": " + (path.empty() ? std::string("top level") : path) + ": expected ";
        error_ += expected;
        error_ += ", found ";
        error_ += found;
        return false;
    }
    // Adds one step to the path for as long as it lives. It has to be a named local: a temporary
    // would remove its step at the end of the same statement. Locals are destroyed in reverse
    // order, so each pop takes off the step its own scope pushed, on early returns too.
    struct Scope {
        Reader& r;
        Scope(Reader& reader, std::string_view key) : r(reader) { r.path_.push_back("." + CutForMessage(key)); }
        Scope(Reader& reader, std::size_t i) : r(reader) { r.path_.push_back("[" + std::to_string(i) + "]"); }
        ~Scope() { r.path_.pop_back(); }
    };
    const std::string& Error() const { return error_; }

    // An object whose keys are all among `allowed`.
    bool Object(const Json& j, std::initializer_list<std::string_view> allowed, std::string_view what) {
        if (!j.is_object()) return Fail(what, j);
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (std::find(allowed.begin(), allowed.end(), it.key()) != allowed.end()) continue;
            std::string keys;
            for (std::string_view k : allowed) keys += (keys.empty() ? "" : ", ") + std::string(k);
            // Opened just for the message, so the path ends at the unknown key and not at the
            // object holding it.
            Scope s(*this, it.key());
            return FailText("one of the keys " + keys, "unknown key \"" + CutForMessage(it.key()) + "\"");
        }
        return true;
    }
    // Any number a float holds: 1e39 is refused, not read as infinity.
    bool Float(const Json& j, float& out) {
        switch (JsonAccess::Wrap(j).ReadNumber(out)) {
            case NumberFit::Ok:
                return true;
            case NumberFit::OutOfRange:
                return Fail("a number within a float's range (about -3.4e38..3.4e38)", j);
            default:
                return Fail("a number", j);
        }
    }
    // The minimum itself is accepted. On failure `out` keeps its value, so a caller's default
    // survives a refused number.
    bool Number(const Json& j, float minimum, float& out) {
        float v = 0;
        if (!Float(j, v)) return false;
        if (v < minimum) return Fail("a number of at least " + Describe(minimum), j);
        out = v;
        return true;
    }
    bool Bool(const Json& j, bool& out) {
        if (!j.is_boolean()) return Fail("true or false", j);
        out = j.get<bool>();
        return true;
    }
    bool String(const Json& j, std::string& out) {
        if (!j.is_string()) return Fail("a string", j);
        out = j.get<std::string>();
        return true;
    }

private:
    // A reference, not a copy: the string passed in must outlive the reader. In Parse it is the
    // caller's argument, which lives for the whole call.
    const std::string& file_;
    std::vector<std::string> path_;
    std::string error_;
};

// Appends one key's value to the curve's flat arrays. The number of floats per key depends on the
// kind: 1 for Float and Bool, 3 for Vec3, 4 for Quat and Color; a String key adds one entry to
// strings and nothing to values. Key 2 of a Vec3 curve therefore starts at values[6]. Code that
// indexes the arrays relies on these sizes, so change both together.
bool ReadKeyValue(Reader& r, const Json& j, AnimValueKind kind, AnimCurve& curve) {
    switch (kind) {
        case AnimValueKind::Float: {
            float v = 0;
            if (!r.Float(j, v)) return false;
            curve.values.push_back(v);
            return true;
        }
        case AnimValueKind::Bool: {
            bool b = false;
            if (!r.Bool(j, b)) return false;
            curve.values.push_back(b ? 1.0f : 0.0f);
            return true;
        }
        case AnimValueKind::String: {
            std::string s;
            if (!r.String(j, s)) return false;
            curve.strings.push_back(std::move(s));
            return true;
        }
        case AnimValueKind::Vec3:
        case AnimValueKind::Quat: {
            const char* what = kind == AnimValueKind::Quat ? "Euler degrees [x, y, z]" : "a vector [x, y, z]";
            if (!j.is_array() || j.size() != 3) return r.Fail(what, j);
            float v[3];
            for (std::size_t i = 0; i < 3; ++i) {
                // Checked before the scope opens, so a wrong type is reported against the whole
                // value with its expected shape, while a number out of a float's range is reported
                // at its own element.
                if (!j[i].is_number()) return r.Fail(what, j);
                Reader::Scope s(r, i);
                if (!r.Float(j[i], v[i])) return false;
            }
            if (kind == AnimValueKind::Vec3) {
                curve.values.insert(curve.values.end(), {v[0], v[1], v[2]});
            } else {
                // Files hold Euler degrees, curves hold quaternions. A quaternion keeps an
                // orientation and not the number of turns: a key at 360 degrees is the same
                // orientation as one at 0, so a full spin needs keys in between.
                const Quaternion q = Quaternion::Euler(v[0], v[1], v[2]);
                curve.values.insert(curve.values.end(), {q.x, q.y, q.z, q.w});
            }
            return true;
        }
        case AnimValueKind::Color: {
            const char* what = "a colour [r, g, b] or [r, g, b, a]";
            if (!j.is_array() || j.size() < 3 || j.size() > 4) return r.Fail(what, j);
            // Alpha starts at 1, so a three-part colour is opaque: [1, 0, 0] is stored as 1, 0, 0,
            // 1.
            float c[4] = {1, 1, 1, 1};
            for (std::size_t i = 0; i < j.size(); ++i) {
                if (!j[i].is_number()) return r.Fail(what, j);
                Reader::Scope s(r, i);
                if (!r.Float(j[i], c[i])) return false;
            }
            curve.values.insert(curve.values.end(), {c[0], c[1], c[2], c[3]});
            return true;
        }
    }
    return false;
}

// Reads the property before the keys, whatever their order in the file, because the property
// decides what kind of value each key must hold. A curve that passes has at least one key, which
// ReadClip relies on when it takes times.back().
bool ReadCurve(Reader& r, const Json& j, AnimCurve& curve) {
    if (!r.Object(j, {"path", "property", "keys"}, "a curve {\"path\", \"property\", \"keys\"}")) return false;
    if (auto it = j.find("path"); it != j.end()) {
        Reader::Scope s(r, "path");
        if (!r.String(*it, curve.path)) return false;
    }
    auto prop = j.find("property");
    if (prop == j.end()) return r.Fail("a curve with a \"property\"", j);
    {
        Reader::Scope s(r, "property");
        // The type test has to come first: get<std::string>() throws on a JSON value that is not a
        // string.
        if (!prop->is_string() || !PropertyFromName(prop->get<std::string>(), curve.property))
            return r.Fail("one of position, rotation, scale, active, Text.text, Text.color, Text.alpha, "
                          "Text.fontSize, Image.color, Image.alpha, Image.enabled, Text.enabled",
                          *prop);
    }
    auto keys = j.find("keys");
    if (keys == j.end()) return r.Fail("a curve with \"keys\"", j);
    Reader::Scope s(r, "keys");
    if (!keys->is_array() || keys->empty()) return r.Fail("a list of keys [[time, value], ...]", *keys);
    const AnimValueKind kind = KindOf(curve.property);
    for (std::size_t i = 0; i < keys->size(); ++i) {
        Reader::Scope k(r, i);
        const Json& key = (*keys)[i];
        if (!key.is_array() || key.size() != 2) return r.Fail("a key [time, value]", key);
        float t;
        {
            Reader::Scope ts(r, std::size_t{0});
            if (!r.Number(key[0], 0.0f, t)) return false;
            // Equal times are allowed and only a step backwards is refused, so keys at 0.5 and 0.5
            // can make a value jump. The times end up sorted without a sort.
            if (!curve.times.empty() && t < curve.times.back())
                return r.Fail("a time not before the previous key's", key[0]);
        }
        curve.times.push_back(t);
        Reader::Scope vs(r, std::size_t{1});
        if (!ReadKeyValue(r, key[1], kind, curve)) return false;
    }
    return true;
}

bool ReadClip(Reader& r, const std::string& name, const Json& j, AnimationClip& clip) {
    if (!r.Object(j, {"loop", "length", "curves", "events"}, "a clip {\"loop\", \"length\", \"curves\", \"events\"}"))
        return false;
    clip.name = name;
    if (auto it = j.find("loop"); it != j.end()) {
        Reader::Scope s(r, "loop");
        if (!r.Bool(*it, clip.loop)) return false;
    }
    // The latest key or event time seen so far. It becomes the clip's length when the file gives
    // none, and the least length allowed when it does.
    float lastTime = 0.0f;
    if (auto it = j.find("curves"); it != j.end()) {
        Reader::Scope s(r, "curves");
        if (!it->is_array()) return r.Fail("a list of curves", *it);
        clip.curves.resize(it->size());
        for (std::size_t i = 0; i < it->size(); ++i) {
            Reader::Scope c(r, i);
            if (!ReadCurve(r, (*it)[i], clip.curves[i])) return false;
            lastTime = std::max(lastTime, clip.curves[i].times.back());
        }
    }
    if (auto it = j.find("events"); it != j.end()) {
        Reader::Scope s(r, "events");
        if (!it->is_array()) return r.Fail("a list of events [{\"time\", \"method\"}]", *it);
        for (std::size_t i = 0; i < it->size(); ++i) {
            Reader::Scope e(r, i);
            const Json& ev = (*it)[i];
            if (!r.Object(ev, {"time", "method"}, "an event {\"time\": seconds, \"method\": name}")) return false;
            AnimEvent event;
            auto time = ev.find("time");
            auto method = ev.find("method");
            if (time == ev.end() || method == ev.end()) return r.Fail("an event {\"time\": seconds, \"method\": name}", ev);
            {
                Reader::Scope ts(r, "time");
                if (!r.Number(*time, 0.0f, event.time)) return false;
            }
            Reader::Scope ms(r, "method");
            if (!r.String(*method, event.method)) return false;
            // Methods must be registered before a controller that names them is read; otherwise a
            // correct file is refused here, and Load then remembers it as bad.
            if (!Registry::Instance().HasMethod(event.method)) return r.Fail("the name of a registered method", *method);
            lastTime = std::max(lastTime, event.time);
            clip.events.push_back(std::move(event));
        }
        // Playback fires the events that fall in a span of time, so they are put in time order.
        // The stable sort keeps events with the same time in the order the file lists them.
        std::stable_sort(clip.events.begin(), clip.events.end(),
                         [](const AnimEvent& a, const AnimEvent& b) { return a.time < b.time; });
    }
    clip.length = lastTime;
    if (auto it = j.find("length"); it != j.end()) {
        Reader::Scope s(r, "length");
        if (!r.Number(*it, 0.0f, clip.length)) return false;
        // With the last key at 0.8 and an event at 1.0, lastTime is 1.0: a length of 0.9 is
        // refused, while 1.5 is accepted and leaves half a second after the last event.
        if (clip.length < lastTime) return r.Fail("a length that covers every key and event (" + Describe(lastTime) + " s)", *it);
    }
    // A loop of no length would have no time to wrap around in. A clip that does not loop may have
    // length 0, for example a pose with all its keys at time 0.
    if (clip.loop && clip.length <= 0.0f) return r.FailText("a looping clip with a length above 0", "a length of 0");
    return true;
}

bool ReadController(Reader& r, const Json& j, AnimatorController& c) {
    if (!r.Object(j, {"parameters", "defaultState", "states", "transitions", "clips"},
                  "a controller {\"parameters\", \"states\", \"transitions\", \"clips\"}"))
        return false;
    if (auto it = j.find("parameters"); it != j.end()) {
        Reader::Scope s(r, "parameters");
        if (!it->is_object()) return r.Fail("an object of bool parameters {\"name\": false, ...}", *it);
        // nlohmann::json iterates an object in sorted key order, so parameter indices follow the
        // names and not the order in the file. The same goes for the clips below. Refer to both by
        // name, as adding one can shift the others.
        for (auto p = it->begin(); p != it->end(); ++p) {
            Reader::Scope ps(r, p.key());
            bool v = false;
            if (!r.Bool(p.value(), v)) return false;
            c.parameterNames.push_back(p.key());
            c.parameterDefaults.push_back(v);
        }
    }
    // Needed just during the read, to turn a state's clip name into an index into c.clips.
    std::map<std::string, int, std::less<>> clipIndex;
    if (auto it = j.find("clips"); it != j.end()) {
        Reader::Scope s(r, "clips");
        if (!it->is_object()) return r.Fail("an object of clips {\"name\": {...}}", *it);
        for (auto cl = it->begin(); cl != it->end(); ++cl) {
            Reader::Scope cs(r, cl.key());
            AnimationClip clip;
            if (!ReadClip(r, cl.key(), cl.value(), clip)) return false;
            // The size before the push is the index the clip is about to get, so this line must
            // stay ahead of the push_back.
            clipIndex[cl.key()] = static_cast<int>(c.clips.size());
            c.clips.push_back(std::move(clip));
        }
    }
    auto states = j.find("states");
    if (states == j.end()) return r.Fail("a controller with \"states\"", j);
    {
        Reader::Scope s(r, "states");
        if (!states->is_array() || states->empty()) return r.Fail("a list of at least one state", *states);
        for (std::size_t i = 0; i < states->size(); ++i) {
            Reader::Scope ss(r, i);
            const Json& sj = (*states)[i];
            if (!r.Object(sj, {"name", "clip", "speed"}, "a state {\"name\", \"clip\", \"speed\"}")) return false;
            AnimatorState st;
            auto name = sj.find("name");
            if (name == sj.end()) return r.Fail("a state with a \"name\"", sj);
            {
                Reader::Scope ns(r, "name");
                if (!r.String(*name, st.name)) return false;
                // Runs before this state is added, so it compares with the earlier ones only.
                // Unique names are what make FindState's first match the right one.
                if (c.FindState(st.name) >= 0) return r.Fail("a state name used once", *name);
            }
            if (auto clip = sj.find("clip"); clip != sj.end()) {
                Reader::Scope cs(r, "clip");
                std::string clipName;
                if (!r.String(*clip, clipName)) return false;
                auto found = clipIndex.find(clipName);
                if (found == clipIndex.end()) return r.Fail("the name of a clip of this file", *clip);
                st.clip = found->second;
            }
            if (auto speed = sj.find("speed"); speed != sj.end()) {
                Reader::Scope sp(r, "speed");
                if (!r.Number(*speed, 0.0f, st.speed)) return false;
            }
            c.states.push_back(std::move(st));
        }
    }
    if (auto it = j.find("defaultState"); it != j.end()) {
        Reader::Scope s(r, "defaultState");
        std::string name;
        if (!r.String(*it, name)) return false;
        c.defaultState = c.FindState(name);
        if (c.defaultState < 0) return r.Fail("the name of a state", *it);
    }
    if (auto it = j.find("transitions"); it != j.end()) {
        Reader::Scope s(r, "transitions");
        if (!it->is_array()) return r.Fail("a list of transitions", *it);
        for (std::size_t i = 0; i < it->size(); ++i) {
            Reader::Scope ts(r, i);
            const Json& tj = (*it)[i];
            // A "note" is accepted so that it does not count as an unknown key, but nothing reads
            // it.
            if (!r.Object(tj, {"from", "to", "conditions", "exitTime", "duration", "canTransitionToSelf", "note"},
                          "a transition {\"from\", \"to\", \"conditions\", \"exitTime\", \"duration\"}"))
                return false;
            AnimTransition t;
            auto from = tj.find("from");
            auto to = tj.find("to");
            if (from == tj.end() || to == tj.end()) return r.Fail("a transition with \"from\" and \"to\"", tj);
            {
                Reader::Scope fs(r, "from");
                std::string name;
                if (!r.String(*from, name)) return false;
                // -1 stands for any state, yet FindState also returns -1 for an unknown name; the
                // next line tells the two apart by looking at the name again. A state that is
                // itself called "*" cannot be singled out as a source.
                t.from = name == "*" ? -1 : c.FindState(name);
                if (name != "*" && t.from < 0) return r.Fail("the name of a state or \"*\"", *from);
            }
            {
                Reader::Scope tos(r, "to");
                std::string name;
                if (!r.String(*to, name)) return false;
                t.to = c.FindState(name);
                if (t.to < 0) return r.Fail("the name of a state", *to);
            }
            if (auto cond = tj.find("conditions"); cond != tj.end()) {
                Reader::Scope cs(r, "conditions");
                if (!cond->is_object()) return r.Fail("an object {\"parameter\": true or false}", *cond);
                for (auto p = cond->begin(); p != cond->end(); ++p) {
                    Reader::Scope ps(r, p.key());
                    AnimCondition ac;
                    ac.parameter = c.FindParameter(p.key());
                    if (ac.parameter < 0) return r.FailText("a parameter of this controller", "\"" + p.key() + "\"");
                    if (!r.Bool(p.value(), ac.value)) return false;
                    t.conditions.push_back(ac);
                }
            }
            if (auto e = tj.find("exitTime"); e != tj.end()) {
                Reader::Scope es(r, "exitTime");
                if (!r.Number(*e, 0.0f, t.exitTime)) return false;
                // Kept as a separate flag because 0 is a valid exit time and so cannot mean that
                // none was given.
                t.hasExitTime = true;
            }
            if (auto d = tj.find("duration"); d != tj.end()) {
                Reader::Scope ds(r, "duration");
                if (!r.Number(*d, 0.0f, t.duration)) return false;
            }
            if (auto self = tj.find("canTransitionToSelf"); self != tj.end()) {
                Reader::Scope ss(r, "canTransitionToSelf");
                if (!r.Bool(*self, t.canTransitionToSelf)) return false;
            }
            // Without either it would fire in every update, forever.
            if (!t.hasExitTime && t.conditions.empty())
                return r.FailText("a transition with conditions or an exit time", "neither");
            c.transitions.push_back(std::move(t));
        }
    }
    // Every (path, property) animated anywhere becomes one binding, so states share targets.
    for (AnimationClip& clip : c.clips)
        for (AnimCurve& curve : clip.curves) {
            auto it = std::find_if(c.bindings.begin(), c.bindings.end(), [&](const AnimBinding& b) {
                return b.path == curve.path && b.property == curve.property;
            });
            // Taken before the push_back, which may invalidate the iterator. When nothing matched,
            // the distance is the current size, which is the index the new binding gets. If the
            // clips idle and run both turn "body", both curves get binding 0; a position curve on
            // "body" after that gets 1.
            curve.binding = static_cast<int>(it - c.bindings.begin());
            if (it == c.bindings.end()) c.bindings.push_back({curve.path, curve.property});
        }
    return true;
}

// Maps a name to its controller, or to null for a file that was missing or bad. The transparent
// comparison lets Load search with a string_view without building a string.
std::map<std::string, std::shared_ptr<const AnimatorController>, std::less<>>& Cache() {
    static std::map<std::string, std::shared_ptr<const AnimatorController>, std::less<>> cache;
    return cache;
}

}  // namespace

// Works on text alone and leaves the cache and the controller's name untouched. Returns null with
// `error` filled in on failure, and clears `error` on success, so a message from an earlier call
// does not linger.
std::shared_ptr<const AnimatorController> AnimatorController::Parse(std::string_view text,
                                                                    const std::string& file,
                                                                    std::string& error) {
    JsonDocument doc;
    std::string why;
    if (!JsonDocument::Parse(text, doc, &why)) {
        error = file + (why.starts_with("syntax error") ? ": JSON " : ": bad JSON: ") + why;
        return nullptr;
    }
    auto c = std::make_shared<AnimatorController>();
    Reader r(file);
    if (!ReadController(r, JsonAccess::Get(doc.Root()), *c)) {
        error = r.Error();
        return nullptr;
    }
    error.clear();
    return c;
}

std::shared_ptr<const AnimatorController> AnimatorController::Load(std::string_view name) {
    auto& cache = Cache();
    // A null entry is returned as well, without a new log line. A file added or repaired after a
    // failed load is therefore not picked up until ClearCache.
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    // Tested before the name is made part of a path. A refused name is not cached, so asking for
    // it again logs again.
    if (!Assets::IsPlainName(name)) {
        Log::Error("animation controller \"" + std::string(name) + "\": not a plain file name");
        return nullptr;
    }
    const std::string path = Assets::Path("anim", name, ".json");
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Log::Error(path + ": cannot read the animation controller (missing file?)");
        cache.emplace(std::string(name), nullptr);
        return nullptr;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    std::shared_ptr<const AnimatorController> c;
    c = Parse(text.str(), path, error);
    if (c) {
        // The name is set before the pointer is cached or returned, while nobody else holds it.
        // Casting const away is allowed here because Parse created the object as non-const.
        std::const_pointer_cast<AnimatorController>(c)->name = std::string(name);
    } else {
        Log::Error(error);
    }
    // A bad file is reported once, not by every animator that names it.
    cache.emplace(std::string(name), c);
    return c;
}

// Makes the next Load of each name read its file again. Controllers in use stay alive through
// their shared pointers, and an Animator keeps the one it has while its controller name is
// unchanged.
void AnimatorController::ClearCache() { Cache().clear(); }

}  // namespace engine
