/*
 * Calls methods by name on an object's components, and holds the non-template half of the field
 * codecs: the readers that turn JSON into values and the walks that remap or compare records. The
 * templates in the header call in here, often with a type_index, and the record functions call
 * back out through each FieldInfo, so nested records recurse through the registry. The first
 * reader to return false ends the read, its error being left in the LoadContext.
 */
#include "engine/data/Registry.h"

#include "engine/core/Log.h"

namespace engine {

Registry& Registry::Instance() {
    static Registry registry;
    return registry;
}

int Registry::InvokeMethod(SceneObject& object, std::string_view name) const {
    auto it = methods_.find(std::string(name));
    if (it == methods_.end()) return 0;
    int called = 0;
    // Index loop: a method may add components to the object.
    for (std::size_t i = 0; i < object.Components().size(); ++i) {
        engine::Component& c = *object.Components()[i];
        // Several classes may register the same name, and an entry's call returns false when its
        // dynamic_cast does not fit the component. The break keeps a component that fits two
        // entries, such as a base and a derived class, from being called twice; the entry
        // registered first wins.
        for (const MethodEntry& m : it->second)
            if (m.call(c)) {
                ++called;
                break;
            }
    }
    return called;
}

bool MethodBinding::Invoke() const {
    if (!target) {
        Log::Error("cannot call '" + method + "': its target object is missing");
        return false;
    }
    if (Registry::Instance().InvokeMethod(*target, method) == 0) {
        Log::Error("cannot call '" + method + "': no component of '" + target->Name() + "' has it");
        return false;
    }
    return true;
}

int MethodEvent::Invoke() const {
    int reached = 0;
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (calls[i].Invoke()) ++reached;
    return reached;
}

namespace detail {

bool RemapRecord(std::type_index type, void* value, const RefMap& map) {
    const RecordType* r = Registry::Instance().FindRecord(type);
    if (!r) return false;
    for (const FieldInfo& f : r->fields)
        if (f.remap) f.remap(value, map);
    return true;
}

bool SameRecord(std::type_index type, const void* a, const void* b, const RefMap& aToB, bool& known) {
    const RecordType* r = Registry::Instance().FindRecord(type);
    // Tells an unregistered type apart from a real difference: SameValue falls back to operator==
    // only when this is false.
    known = r != nullptr;
    if (!r) return false;
    for (const FieldInfo& f : r->fields)
        if (!f.same(a, b, aToB)) return false;
    return true;
}

bool ReadBool(const JsonValue& j, bool& out, LoadContext& ctx) {
    // Fail returns void, so the comma expression supplies the false; the other failing branches
    // use the same form.
    if (!j.IsBool()) return ctx.Fail("true or false", j), false;
    out = j.GetBool();
    return true;
}

bool ReadString(const JsonValue& j, std::string& out, LoadContext& ctx) {
    if (!j.IsString()) return ctx.Fail("a string", j), false;
    out = j.GetString();
    return true;
}

bool FailNumber(NumberFit fit, bool whole, const std::string& range, const JsonValue& j,
                LoadContext& ctx) {
    // For whole types the kind of misfit is not looked at, since the range in the message covers
    // them all.
    if (whole) return ctx.Fail("a whole number in " + range, j), false;
    if (fit == NumberFit::OutOfRange)
        return ctx.Fail("a number within a float's range (about -3.4e38..3.4e38)", j), false;
    return ctx.Fail("a number", j), false;
}

namespace {
std::string Bound(double v, bool whole) {
    if (whole) return std::to_string(static_cast<long long>(v));
    // to_string writes six decimals: 0.5 comes as "0.500000" and is cut to "0.5", while 10 goes
    // through "10." to "10". The point stops the loop before it can eat zeros of the integer part.
    std::string s = std::to_string(v);
    while (s.size() > 1 && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}
}  // namespace

bool CheckRange(double value, bool whole, FieldRange range, const JsonValue& j, LoadContext& ctx) {
    // Asked as "inside" rather than "outside" so that a NaN, which fails both comparisons, is
    // refused.
    if (value >= range.min && value <= range.max) return true;
    return ctx.Fail(std::string(whole ? "a whole number in " : "a number in ") +
                        Bound(range.min, whole) + ".." + Bound(range.max, whole),
                    j),
           false;
}

// The caller's array needs room for maxCount floats. Entries the JSON does not give keep their
// earlier value, which is how a three-number colour gets its alpha of 1.
bool ReadFloats(const JsonValue& j, float* out, std::size_t minCount, std::size_t maxCount,
                LoadContext& ctx, std::string_view expected) {
    if (!j.IsArray() || j.Size() < minCount || j.Size() > maxCount)
        return ctx.Fail(expected, j), false;
    for (std::size_t i = 0; i < j.Size(); ++i) {
        PathScope scope(ctx, i);
        if (!ReadField(j[i], out[i], ctx)) return false;
    }
    return true;
}

// Fields the JSON leaves out keep what the object already holds. A failure midway leaves the
// earlier fields written, so ReadField passes a copy and moves it into place only on success.
bool ReadRecord(const RecordType& type, void* object, const JsonValue& j, LoadContext& ctx) {
    if (!j.IsObject()) return ctx.Fail("a " + type.name + " record (an object)", j), false;
    for (const auto& [key, value] : j.Members()) {
        PathScope scope(ctx, key);
        const FieldInfo* field = nullptr;
        for (const auto& f : type.fields)
            if (f.name == key) field = &f;
        if (!field) {
            std::string known;
            for (const auto& f : type.fields) known += (known.empty() ? "" : ", ") + f.name;
            return ctx.FailText("a field of " + type.name + " (" + known + ")",
                                "unknown field \"" + CutForMessage(key) + "\""),
                   false;
        }
        if (!field->read(object, value, ctx)) return false;
    }
    return CheckRequired(type.fields, j, ctx);
}

// Looks only for absent keys; a null or an empty list that is present was already refused by the
// read that Required or NonEmpty wrapped.
bool CheckRequired(const std::vector<FieldInfo>& fields, const JsonValue& j, LoadContext& ctx) {
    for (const FieldInfo& f : fields) {
        if (j.Find(f.name).Exists()) continue;
        // Tested before required, so a field marked with both gets the message that also asks for
        // an entry.
        if (f.nonEmpty)
            return ctx.FailText("a field \"" + f.name + "\" with at least one entry",
                                "no such field"),
                   false;
        if (f.required)
            return ctx.FailText("a field \"" + f.name + "\"", "no such field"), false;
    }
    return true;
}

bool ReadEnum(const EnumType* e, const JsonValue& j, long long& out, LoadContext& ctx) {
    if (!e) return ctx.FailText("a registered enum", "an enum type nobody registered"), false;
    if (!j.IsString()) return ctx.Fail("the name of a " + e->name, j), false;
    const std::string& n = j.GetString();
    for (auto& [name, value] : e->values)
        if (name == n) {
            out = value;
            return true;
        }
    std::string expected = "one of";
    for (auto& [name, value] : e->values) expected += " " + name;
    return ctx.Fail(expected, j), false;
}

// A null result has two meanings: JSON null is a valid empty reference and returns true, while an
// unresolved string returns false.
bool ReadObjectReference(const JsonValue& j, SceneObject*& out, LoadContext& ctx) {
    out = nullptr;
    if (j.IsNull()) return true;
    if (!j.IsString())
        return ctx.Fail("a reference to an object (its id or path) or null", j), false;
    out = ctx.ResolveObject(j.GetString());
    return out != nullptr;
}

bool FailMissingComponent(std::type_index type, const SceneObject& o, LoadContext& ctx) {
    std::string name = Registry::Instance().ComponentName(type);
    std::string expected = "an object with a ";
    expected += name.empty() ? "component of the referenced type" : name + " component";
    return ctx.FailText(expected, "\"" + CutForMessage(o.Name()) + "\", which has none"), false;
}

bool ReadTemplate(const JsonValue& j, Template& out, LoadContext& ctx) {
    if (j.IsNull()) {
        out.reset();
        return true;
    }
    if (!j.IsString()) return ctx.Fail("a template name or null", j), false;
    // Loaded into a local first, so a failed load leaves the previous template in place.
    Template t = ctx.LoadTemplate(j.GetString());
    if (!t) return false;
    out = std::move(t);
    return true;
}

bool ReadMethodName(const JsonValue& j, std::string& out, LoadContext& ctx) {
    JsonValue method = j.Find("method");
    if (!j.IsObject() || !method.IsString())
        return ctx.Fail("{\"target\": reference, \"method\": name}", j), false;
    // Proves only that some component type registered the name. Whether the target has such a
    // component shows when the binding is invoked.
    if (!Registry::Instance().HasMethod(method.GetString())) {
        PathScope scope(ctx, "method");
        return ctx.Fail("the name of a registered method", method), false;
    }
    out = method.GetString();
    return true;
}

}  // namespace detail
}  // namespace engine
