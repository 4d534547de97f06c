#pragma once

// The registries that scene data is read through.
//
// A component type describes its fields and bindable methods once, in its .cpp:
//
//   void MovingControl::Register(Registry& r) {
//       r.Component<MovingControl>("MovingControl")
//           .Field("speed", &MovingControl::speed)
//           .Field("ball", &MovingControl::ball)      // Template
//           .Field("pos", &MovingControl::pos)        // Ref<Transform>
//           .Method("OnDie", &MovingControl::OnDie);
//   }
//
// Plain records used as fields (or in lists) are described the same way with Record<T>(), and
// enums with Enum<E>({{"Name", E::Name}, ...}).
//
// Field kinds and their JSON: numbers; true/false; strings; Vector2/Vector3 as [x, y(, z)];
// Quaternion as Euler degrees [x, y, z]; Color as [r, g, b(, a)] in 0..1; enums as their name;
// records as objects; std::vector<T> as arrays; Ref<SceneObject>, Ref<Transform> and Ref<T> of a
// component as a reference string (an object's "id", or its path of names from the file's root
// objects, e.g. "Player/Model/Hand"; a component reference picks the first component of that type
// on the object) or null; Template as a template name (assets/templates/NAME.json) or null;
// MethodBinding as {"target": reference, "method": "Name"}; MethodEvent as an array of them.

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/json/JsonValue.h"

namespace engine {

// What a field reader needs from the loader: references, templates and error reporting. Errors
// carry the JSON path of the value being read; the loader adds the file.
class LoadContext {
public:
    virtual ~LoadContext() = default;
    // Records the first error: what was expected and what was found at the current path.
    virtual void Fail(std::string_view expected, const JsonValue& found) = 0;
    virtual void FailText(std::string_view expected, std::string_view found) = 0;
    virtual void PushPath(std::string_view key) = 0;
    virtual void PushIndex(std::size_t index) = 0;
    virtual void PopPath() = 0;
    // Null with an error recorded when the reference does not resolve.
    virtual SceneObject* ResolveObject(const std::string& reference) = 0;
    // Null with an error recorded when the template file is missing or bad.
    virtual Template LoadTemplate(const std::string& name) = 0;
};

struct PathScope {
    LoadContext& ctx;
    PathScope(LoadContext& c, std::string_view key) : ctx(c) { ctx.PushPath(key); }
    PathScope(LoadContext& c, std::size_t index) : ctx(c) { ctx.PushIndex(index); }
    ~PathScope() { ctx.PopPath(); }
};

// A control's or event's call of a method by name on the components of a target object.
struct MethodBinding {
    Ref<SceneObject> target;
    std::string method;
    // Calls the method on every component of the target that has it; logs an error and returns
    // false when the target is missing or none of its components has the method.
    bool Invoke() const;
};

// An event that scene data wires up and game code raises: a list of method bindings, written as an
// array of {"target": reference, "method": "Name"} (an empty array, or no entry, binds nothing).
// Raising it calls the bindings in order; one that fails (target gone, no such method on it) logs
// its error and the rest still run.
struct MethodEvent {
    std::vector<MethodBinding> calls;
    // The number of bindings that reached a method.
    int Invoke() const;
    bool Empty() const { return calls.empty(); }
};

using MethodInvoker = std::function<void(Component&)>;

// The values a numeric field accepts beyond its type's own range, both ends included. Counts that
// size memory (particles, characters) carry one, so that a typo or a hostile file cannot ask
// for gigabytes: the file is refused at load with the bounds in the message.
struct FieldRange {
    double min;
    double max;
};

// Where the references of a copy point: an object or component of the original to its counterpart
// in the copy (null when it has none). A template keeps a ready-read original of its objects and
// gives every copy the original's field values through this map.
class RefMap {
public:
    virtual ~RefMap() = default;
    virtual SceneObject* MapObject(const SceneObject& original) const = 0;
    virtual Component* MapComponent(const Component& original) const = 0;
};

struct FieldInfo {
    std::string name;
    std::function<bool(void* object, const JsonValue& value, LoadContext& ctx)> read;
    // Sets the member of `to` to that of `from` (two objects of the type): what reading the same
    // data into `to` would have left there, references still pointing where `from`'s do.
    std::function<void(void* to, const void* from)> copy = nullptr;
    // Points the member's references (Refs, also inside lists, records and method bindings) at
    // their counterparts; empty when the member's type cannot hold one.
    std::function<void(void* object, const RefMap& map)> remap = nullptr;
    // Whether the member of `a` and `b` hold the same value: floats by their bits, references
    // through `aToB`, templates by identity.
    std::function<bool(const void* a, const void* b, const RefMap& aToB)> same = nullptr;
    // The data must give this field, and not as an empty list (TypeBuilder::NonEmpty).
    bool nonEmpty = false;
    // The data must give this field, and not as null (TypeBuilder::Required).
    bool required = false;
};

struct ComponentType {
    std::string name;
    std::type_index type{typeid(void)};
    std::function<std::unique_ptr<engine::Component>()> make;
    // The component as the T* its field readers expect. A plain cast through void* would be wrong
    // whenever Component is not T's first base (multiple inheritance), so the loader asks here.
    void* (*self)(engine::Component*) = nullptr;
    std::uint32_t hooks = 0;
    std::vector<FieldInfo> fields;
    const FieldInfo* FindField(std::string_view n) const {
        for (const auto& f : fields)
            if (f.name == n) return &f;
        return nullptr;
    }
};

struct RecordType {
    std::string name;
    std::vector<FieldInfo> fields;
};

struct EnumType {
    std::string name;
    std::vector<std::pair<std::string, long long>> values;
};

class Registry;

template <class T>
class TypeBuilder {
public:
    TypeBuilder(Registry& r, std::vector<FieldInfo>& fields) : registry_(r), fields_(fields) {}
    template <class M, class C>
    requires std::is_base_of_v<C, T> TypeBuilder& Field(std::string name, M C::*member);
    // A numeric field that must also lie within `range`.
    template <class M, class C>
    requires std::is_base_of_v<C, T> && std::is_arithmetic_v<M> TypeBuilder& Field(
        std::string name, M C::*member, FieldRange range);
    // The field added last must be given, and not as an empty list: a file without it or with
    // [] is refused at load, naming the field, instead of leaving the component nothing to pick
    // from at run time.
    TypeBuilder& NonEmpty();
    // The field added last must be given, and not as null: a reference or template the component
    // cannot work without is refused at load, naming the field.
    TypeBuilder& Required();
    // Methods that scene data binds to controls and animation events (components only).
    template <class C>
    requires std::is_base_of_v<C, T> TypeBuilder& Method(std::string name, void (C::*method)());

private:
    // The copy, remapping and comparison of the member (see FieldInfo).
    template <class M, class C>
    static void AddValueFunctions(FieldInfo& f, M C::*member);

    Registry& registry_;
    std::vector<FieldInfo>& fields_;
};

class Registry {
public:
    // The process-wide registry that the loader and the app use.
    static Registry& Instance();

    template <class T>
    requires std::is_base_of_v<engine::Component, T> && std::is_default_constructible_v<T>
        TypeBuilder<T> Component(std::string name) {
        auto& t = components_[name];
        t = ComponentType{};
        t.name = name;
        t.type = std::type_index(typeid(T));
        t.make = [] { return std::unique_ptr<engine::Component>(std::make_unique<T>()); };
        t.self = [](engine::Component* c) -> void* { return static_cast<T*>(c); };
        t.hooks = HookMaskOf<T>();
        return TypeBuilder<T>(*this, t.fields);
    }
    template <class T>
    TypeBuilder<T> Record(std::string name) {
        auto& r = records_[std::type_index(typeid(T))];
        r = RecordType{};
        r.name = std::move(name);
        return TypeBuilder<T>(*this, r.fields);
    }
    template <class E>
    requires std::is_enum_v<E>
    void Enum(std::string name, std::initializer_list<std::pair<const char*, E>> values) {
        EnumType& e = enums_[std::type_index(typeid(E))];
        e.name = std::move(name);
        e.values.clear();
        for (auto& [n, v] : values) e.values.emplace_back(n, static_cast<long long>(v));
    }
    template <class C>
    void AddMethod(std::string name, void (C::*method)()) {
        methods_[name].push_back(
            {std::type_index(typeid(C)), [method](engine::Component& c) -> bool {
                 if (auto* t = dynamic_cast<C*>(&c)) {
                     (t->*method)();
                     return true;
                 }
                 return false;
             }});
    }

    const ComponentType* FindComponent(std::string_view name) const {
        auto it = components_.find(std::string(name));
        return it == components_.end() ? nullptr : &it->second;
    }
    // The registered name of component type `t` (for messages), or empty when it has none.
    std::string ComponentName(std::type_index t) const {
        for (const auto& [name, type] : components_)
            if (type.type == t) return name;
        return {};
    }
    const RecordType* FindRecord(std::type_index t) const {
        auto it = records_.find(t);
        return it == records_.end() ? nullptr : &it->second;
    }
    const EnumType* FindEnum(std::type_index t) const {
        auto it = enums_.find(t);
        return it == enums_.end() ? nullptr : &it->second;
    }
    bool HasMethod(std::string_view name) const { return methods_.count(std::string(name)) > 0; }
    // Calls the named method on every component of the object that has it; returns how many
    // components were called.
    int InvokeMethod(SceneObject& object, std::string_view name) const;

private:
    struct MethodEntry {
        std::type_index type;
        std::function<bool(engine::Component&)> call;
    };
    std::unordered_map<std::string, ComponentType> components_;
    std::unordered_map<std::type_index, RecordType> records_;
    std::unordered_map<std::type_index, EnumType> enums_;
    std::unordered_map<std::string, std::vector<MethodEntry>> methods_;
};

// ---- field codecs: how a value of each kind is read ----

namespace detail {
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {};

bool ReadBool(const JsonValue& j, bool& out, LoadContext& ctx);
bool ReadString(const JsonValue& j, std::string& out, LoadContext& ctx);
// Records the error for a number that did not fit; `range` is "MIN..MAX" of the target type.
bool FailNumber(NumberFit fit, bool whole, const std::string& range, const JsonValue& j,
                LoadContext& ctx);
bool CheckRange(double value, bool whole, FieldRange range, const JsonValue& j, LoadContext& ctx);
bool ReadFloats(const JsonValue& j, float* out, std::size_t minCount, std::size_t maxCount,
                LoadContext& ctx, std::string_view expected);
bool ReadRecord(const RecordType& type, void* object, const JsonValue& j, LoadContext& ctx);
bool ReadEnum(const EnumType* type, const JsonValue& j, long long& out, LoadContext& ctx);
bool ReadObjectReference(const JsonValue& j, SceneObject*& out, LoadContext& ctx);
bool FailMissingComponent(std::type_index type, const SceneObject& o, LoadContext& ctx);
bool ReadTemplate(const JsonValue& j, Template& out, LoadContext& ctx);
bool ReadMethodName(const JsonValue& j, std::string& out, LoadContext& ctx);
// Fails (at the path of the object `j`) when a NonEmpty or Required field of `fields` is not in
// `j`.
bool CheckRequired(const std::vector<FieldInfo>& fields, const JsonValue& j, LoadContext& ctx);
}  // namespace detail

namespace detail {
template <class T>
struct IsPlainValue
    : std::bool_constant<std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, std::string> ||
                         std::is_same_v<T, Vector2> || std::is_same_v<T, Vector3> ||
                         std::is_same_v<T, Quaternion> || std::is_same_v<T, Color> ||
                         std::is_same_v<T, Template>> {};
// Whether a value of T may hold a reference (records are looked up when it matters).
template <class T>
constexpr bool MayHoldRefs() {
    if constexpr (IsPlainValue<T>::value) return false;
    else if constexpr (IsVector<T>::value) return MayHoldRefs<typename T::value_type>();
    else return true;
}
template <class T>
void RemapRef(Ref<T>& ref, const RefMap& map) {
    T* target = ref.Get();
    if (!target) return;
    if constexpr (std::is_same_v<T, SceneObject>) {
        ref.Reset(map.MapObject(*target));
    } else if constexpr (std::is_same_v<T, Transform>) {
        SceneObject* o = map.MapObject(target->GetObject());
        ref.Reset(o ? &o->GetTransform() : nullptr);
    } else {
        const Component* c = nullptr;
        if constexpr (std::is_base_of_v<Component, T>) c = target;
        else c = dynamic_cast<const Component*>(target);
        Component* mapped = c ? map.MapComponent(*c) : nullptr;
        ref.Reset(mapped ? dynamic_cast<T*>(mapped) : nullptr);
    }
}
template <class T>
const void* RefTarget(const Ref<T>& ref) {
    T* target = ref.Get();
    if constexpr (std::is_same_v<T, SceneObject> || std::is_same_v<T, Transform>) return target;
    else if constexpr (std::is_base_of_v<Component, T>) return static_cast<const Component*>(target);
    else return target ? dynamic_cast<const Component*>(target) : nullptr;
}
template <class T>
bool SameRef(const Ref<T>& a, const Ref<T>& b, const RefMap& aToB) {
    if (!a.Get() || !b.Get()) return !a.Get() && !b.Get();
    Ref<T> mapped = a;
    RemapRef(mapped, aToB);
    return mapped.Get() == b.Get();
}
bool RemapRecord(std::type_index type, void* value, const RefMap& map);
bool SameRecord(std::type_index type, const void* a, const void* b, const RefMap& aToB, bool& known);
}  // namespace detail

template <class T>
void RemapValue(T& value, const RefMap& map) {
    if constexpr (!detail::MayHoldRefs<T>()) {
        return;
    } else if constexpr (detail::IsRef<T>::value) {
        detail::RemapRef(value, map);
    } else if constexpr (detail::IsVector<T>::value) {
        for (auto& item : value) RemapValue(item, map);
    } else if constexpr (std::is_same_v<T, MethodBinding>) {
        RemapValue(value.target, map);
    } else if constexpr (std::is_same_v<T, MethodEvent>) {
        RemapValue(value.calls, map);
    } else {
        detail::RemapRecord(std::type_index(typeid(T)), &value, map);
    }
}

template <class T>
bool SameValue(const T& a, const T& b, const RefMap& aToB) {
    if constexpr (std::is_floating_point_v<T> || std::is_same_v<T, Vector2> || std::is_same_v<T, Vector3> ||
                  std::is_same_v<T, Quaternion> || std::is_same_v<T, Color>) {
        return SameBits(a, b);
    } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, std::string> ||
                         std::is_same_v<T, Template>) {
        return a == b;
    } else if constexpr (detail::IsRef<T>::value) {
        return detail::SameRef(a, b, aToB);
    } else if constexpr (detail::IsVector<T>::value) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!SameValue<typename T::value_type>(a[i], b[i], aToB)) return false;
        return true;
    } else if constexpr (std::is_same_v<T, MethodBinding>) {
        return a.method == b.method && SameValue(a.target, b.target, aToB);
    } else if constexpr (std::is_same_v<T, MethodEvent>) {
        return SameValue(a.calls, b.calls, aToB);
    } else {
        bool known = false;
        const bool same = detail::SameRecord(std::type_index(typeid(T)), &a, &b, aToB, known);
        if (known) return same;
        if constexpr (requires { a == b; }) return a == b;
        return false;
    }
}

template <class T>
bool ReadField(const JsonValue& j, T& out, LoadContext& ctx) {
    if constexpr (std::is_same_v<T, bool>) {
        return detail::ReadBool(j, out, ctx);
    } else if constexpr (std::is_arithmetic_v<T>) {
        // Values outside T's range are refused rather than wrapped (-1 read into an unsigned
        // mask, 3e9 into an int count) or turned into infinity (1e39 into a float).
        NumberFit fit = j.ReadNumber(out);
        if (fit == NumberFit::Ok) return true;
        using Limits = std::numeric_limits<T>;
        if constexpr (std::is_integral_v<T>)
            return detail::FailNumber(
                fit, true, std::to_string(Limits::min()) + ".." + std::to_string(Limits::max()), j,
                ctx);
        else
            return detail::FailNumber(fit, false, "", j, ctx);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return detail::ReadString(j, out, ctx);
    } else if constexpr (std::is_same_v<T, Vector3>) {
        float v[3];
        if (!detail::ReadFloats(j, v, 3, 3, ctx, "a vector [x, y, z]")) return false;
        out = {v[0], v[1], v[2]};
        return true;
    } else if constexpr (std::is_same_v<T, Vector2>) {
        float v[2];
        if (!detail::ReadFloats(j, v, 2, 2, ctx, "a vector [x, y]")) return false;
        out = {v[0], v[1]};
        return true;
    } else if constexpr (std::is_same_v<T, Quaternion>) {
        float v[3];
        if (!detail::ReadFloats(j, v, 3, 3, ctx, "Euler angles [x, y, z] in degrees")) return false;
        out = Quaternion::Euler(v[0], v[1], v[2]);
        return true;
    } else if constexpr (std::is_same_v<T, Color>) {
        float v[4] = {1, 1, 1, 1};
        if (!detail::ReadFloats(j, v, 3, 4, ctx, "a colour [r, g, b] or [r, g, b, a]"))
            return false;
        out = {v[0], v[1], v[2], v[3]};
        return true;
    } else if constexpr (std::is_enum_v<T>) {
        long long value = 0;
        if (!detail::ReadEnum(Registry::Instance().FindEnum(std::type_index(typeid(T))), j, value,
                              ctx))
            return false;
        out = static_cast<T>(value);
        return true;
    } else if constexpr (detail::IsVector<T>::value) {
        if (!j.IsArray()) return ctx.Fail("a list", j), false;
        T list;
        list.resize(j.Size());
        for (std::size_t i = 0; i < j.Size(); ++i) {
            PathScope scope(ctx, i);
            if (!ReadField(j[i], list[i], ctx)) return false;
        }
        out = std::move(list);
        return true;
    } else if constexpr (detail::IsRef<T>::value) {
        using Target = std::remove_cvref_t<decltype(*out.Get())>;
        SceneObject* o = nullptr;
        if (!detail::ReadObjectReference(j, o, ctx)) return false;
        if (!o) {
            out.Reset();
        } else if constexpr (std::is_same_v<Target, SceneObject>) {
            out.Reset(o);
        } else if constexpr (std::is_same_v<Target, Transform>) {
            out.Reset(&o->GetTransform());
        } else {
            Target* c = o->GetComponent<Target>();
            if (!c) return detail::FailMissingComponent(std::type_index(typeid(Target)), *o, ctx);
            out.Reset(c);
        }
        return true;
    } else if constexpr (std::is_same_v<T, Template>) {
        return detail::ReadTemplate(j, out, ctx);
    } else if constexpr (std::is_same_v<T, MethodBinding>) {
        MethodBinding b;
        if (!detail::ReadMethodName(j, b.method, ctx)) return false;
        if (JsonValue target = j.Find("target"); target.Exists()) {
            PathScope scope(ctx, "target");
            if (!ReadField(target, b.target, ctx)) return false;
        }
        out = std::move(b);
        return true;
    } else if constexpr (std::is_same_v<T, MethodEvent>) {
        if (!j.IsArray()) return ctx.Fail("an array of {\"target\": reference, \"method\": name}", j), false;
        MethodEvent e;
        if (!ReadField(j, e.calls, ctx)) return false;
        out = std::move(e);
        return true;
    } else if constexpr (std::is_class_v<T>) {
        const RecordType* r = Registry::Instance().FindRecord(std::type_index(typeid(T)));
        if (!r)
            return ctx.FailText("a registered record", "a record type nobody registered"), false;
        T value = out;
        if (!detail::ReadRecord(*r, &value, j, ctx)) return false;
        out = std::move(value);
        return true;
    } else {
        static_assert(sizeof(T) == 0, "no scene-data reader for this field type");
    }
}

template <class T>
template <class M, class C>
void TypeBuilder<T>::AddValueFunctions(FieldInfo& f, M C::*member) {
    f.copy = [member](void* to, const void* from) {
        static_cast<C*>(static_cast<T*>(to))->*member = static_cast<const C*>(static_cast<const T*>(from))->*member;
    };
    if constexpr (detail::MayHoldRefs<M>())
        f.remap = [member](void* object, const RefMap& map) {
            RemapValue(static_cast<C*>(static_cast<T*>(object))->*member, map);
        };
    f.same = [member](const void* a, const void* b, const RefMap& aToB) {
        return SameValue<M>(static_cast<const C*>(static_cast<const T*>(a))->*member,
                            static_cast<const C*>(static_cast<const T*>(b))->*member, aToB);
    };
}

template <class T>
template <class M, class C>
requires std::is_base_of_v<C, T> TypeBuilder<T>
&TypeBuilder<T>::Field(std::string name, M C::*member) {
    fields_.push_back(
        {std::move(name), [member](void* object, const JsonValue& value, LoadContext& ctx) {
             T* t = static_cast<T*>(object);
             return ReadField(value, static_cast<C*>(t)->*member, ctx);
         }});
    AddValueFunctions(fields_.back(), member);
    return *this;
}

template <class T>
template <class M, class C>
requires std::is_base_of_v<C, T> && std::is_arithmetic_v<M> TypeBuilder<T>
&TypeBuilder<T>::Field(std::string name, M C::*member, FieldRange range) {
    fields_.push_back(
        {std::move(name), [member, range](void* object, const JsonValue& value, LoadContext& ctx) {
             T* t = static_cast<T*>(object);
             M read = static_cast<C*>(t)->*member;
             if (!ReadField(value, read, ctx)) return false;
             if (!detail::CheckRange(static_cast<double>(read), std::is_integral_v<M>, range, value,
                                     ctx))
                 return false;
             static_cast<C*>(t)->*member = read;
             return true;
         }});
    AddValueFunctions(fields_.back(), member);
    return *this;
}

template <class T>
TypeBuilder<T>& TypeBuilder<T>::NonEmpty() {
    FieldInfo& f = fields_.back();
    f.nonEmpty = true;
    f.read = [inner = std::move(f.read)](void* object, const JsonValue& value, LoadContext& ctx) {
        if (value.IsArray() && value.Size() == 0)
            return ctx.Fail("a list with at least one entry", value), false;
        return inner(object, value, ctx);
    };
    return *this;
}

template <class T>
TypeBuilder<T>& TypeBuilder<T>::Required() {
    FieldInfo& f = fields_.back();
    f.required = true;
    f.read = [inner = std::move(f.read)](void* object, const JsonValue& value, LoadContext& ctx) {
        if (value.IsNull()) return ctx.Fail("a value (this field cannot be null)", value), false;
        return inner(object, value, ctx);
    };
    return *this;
}

template <class T>
template <class C>
requires std::is_base_of_v<C, T> TypeBuilder<T>
&TypeBuilder<T>::Method(std::string name, void (C::*method)()) {
    registry_.AddMethod<T>(std::move(name), static_cast<void (T::*)()>(method));
    return *this;
}

}  // namespace engine
