#pragma once

// JSON text for plain records: the saved progress, anything else that goes through the key-value
// store as text.
//
// A record lists its members once, in the order they are written:
//
//     struct Save {
//         int lvl = 0;
//         std::string name;
//         int money = 0;
//         static constexpr auto jsonFields = std::make_tuple(engine::Field("lvl", &Save::lvl),
//                                                            engine::Field("name", &Save::name),
//                                                            engine::Field("money", &Save::money));
//     };
//
//     engine::ToJson(Save{3, "Ann", 120})  ->  {"lvl":3,"name":"Ann","money":120}
//
// A type that cannot carry the member (a library type) specialises engine::RecordFields<T> with a
// `static constexpr auto fields` instead.
//
// Member types: bool, integers, float, double, std::string, other records, and std::vector of any
// of these. Output is compact, members in declaration order, strings as UTF-8 with JSON's escapes;
// invalid UTF-8 in a string is written as U+FFFD instead of failing. A non-finite float has no
// JSON form and is written as null, which does not read back into a number.
//
// Reading is strict about types and lenient about presence: a member missing from the text keeps
// its current value, a member the record does not know is ignored, and anything malformed (bad
// JSON, text nested deeper than JsonDocument::kMaxDepth, a string where a number belongs, 3.5,
// 3.0 or 1e10 for an int, 1e39 for a float) fails the whole read, leaving the record exactly as it
// was. Numbers go through the engine's one number reader (engine/json/JsonValue.h), so a record
// and a scene file agree on what fits. Nothing here throws on bad text.

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/json/JsonValue.h"

namespace engine {

template <class T, class M>
struct Field {
    std::string_view name;
    M T::*member;

    constexpr Field(std::string_view fieldName, M T::*fieldMember)
        : name(fieldName), member(fieldMember) {}
};

template <class T>
concept HasJsonFields = requires {
    T::jsonFields;
};

// Specialise to describe a record from outside: `static constexpr auto fields =
// std::make_tuple(...)`.
template <class T>
struct RecordFields {};

template <HasJsonFields T>
struct RecordFields<T> {
    static constexpr const auto& fields = T::jsonFields;
};

template <class T>
concept JsonRecordType = requires {
    RecordFields<T>::fields;
};

namespace json_record {

// Path of the value being read, as a JSON pointer ("/items/2/name"), kept only for the message.
struct ReadContext {
    std::string path;
    std::string* error = nullptr;

    bool Fail(std::string_view expected, const JsonValue& found);
    bool FailRange(std::string_view what, const JsonValue& found);
};

template <class T>
struct IsVector : std::false_type {};
template <class E, class A>
struct IsVector<std::vector<E, A>> : std::true_type {};

// The shortest decimal text that reads back as the same float, so 0.1f is written as 0.1 and not
// as the double 0.10000000149011612.
double ShortestFloat(float value);

template <class T>
void Write(JsonWriter& out, const T& value);
template <class T>
bool Read(const JsonValue& in, T& value, ReadContext& ctx);

template <class T>
void Write(JsonWriter& out, const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        out.Bool(value);
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        out.Int(value);
    } else if constexpr (std::is_integral_v<T>) {
        out.Uint(value);
    } else if constexpr (std::is_same_v<T, float>) {
        if (std::isfinite(value)) {
            out.Double(ShortestFloat(value));
        } else {
            out.Null();
        }
    } else if constexpr (std::is_floating_point_v<T>) {
        out.Double(static_cast<double>(value));  // non-finite: null
    } else if constexpr (std::is_same_v<T, std::string>) {
        out.String(value);
    } else if constexpr (IsVector<T>::value) {
        out.BeginArray();
        for (const auto& element : value) Write(out, element);
        out.EndArray();
    } else if constexpr (JsonRecordType<T>) {
        out.BeginObject();
        std::apply(
            [&](const auto&... field) {
                ((out.Key(field.name), Write(out, value.*(field.member))), ...);
            },
            RecordFields<T>::fields);
        out.EndObject();
    } else {
        static_assert(sizeof(T) == 0, "engine::ToJson: unsupported member type");
    }
}

template <class T>
bool ReadRecordField(const JsonValue& object, std::string_view name, T& member, ReadContext& ctx) {
    JsonValue v = object.Find(name);
    if (!v.Exists()) return true;
    const size_t mark = ctx.path.size();
    ctx.path += '/';
    ctx.path += name;
    const bool ok = Read(v, member, ctx);
    ctx.path.resize(mark);
    return ok;
}

template <class T>
bool Read(const JsonValue& in, T& value, ReadContext& ctx) {
    if constexpr (std::is_same_v<T, bool>) {
        if (!in.IsBool()) return ctx.Fail("a boolean", in);
        value = in.GetBool();
        return true;
    } else if constexpr (std::is_integral_v<T>) {
        switch (in.ReadNumber(value, WholeFloats::Refuse)) {
            case NumberFit::Ok:
                return true;
            case NumberFit::OutOfRange:
                return ctx.FailRange("the integer range of the member", in);
            default:
                return ctx.Fail("an integer", in);
        }
    } else if constexpr (std::is_floating_point_v<T>) {
        switch (in.ReadNumber(value)) {
            case NumberFit::Ok:
                return true;
            case NumberFit::OutOfRange:
                return ctx.FailRange("the range of the member", in);
            default:
                return ctx.Fail("a number", in);
        }
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!in.IsString()) return ctx.Fail("a string", in);
        value = in.GetString();
        return true;
    } else if constexpr (IsVector<T>::value) {
        if (!in.IsArray()) return ctx.Fail("an array", in);
        T result;
        result.reserve(in.Size());
        const size_t mark = ctx.path.size();
        for (size_t i = 0; i < in.Size(); ++i) {
            ctx.path += '/';
            ctx.path += std::to_string(i);
            // An element starts from its type's defaults, so a record element that omits a
            // member gets the default, not the previous element's value.
            typename T::value_type element{};
            const bool ok = Read(in[i], element, ctx);
            ctx.path.resize(mark);
            if (!ok) return false;
            result.push_back(std::move(element));
        }
        value = std::move(result);
        return true;
    } else if constexpr (JsonRecordType<T>) {
        if (!in.IsObject()) return ctx.Fail("an object", in);
        return std::apply(
            [&](const auto&... field) {
                return (ReadRecordField(in, field.name, value.*(field.member), ctx) && ...);
            },
            RecordFields<T>::fields);
    } else {
        static_assert(sizeof(T) == 0, "engine::FromJson: unsupported member type");
    }
}

// Parses the whole text; false (with the parser's message) on anything that is not one JSON value.
bool Parse(std::string_view text, JsonDocument& out, std::string* error);

}  // namespace json_record

template <JsonRecordType T>
std::string ToJson(const T& record) {
    JsonWriter out;
    json_record::Write(out, record);
    return out.Take();
}

// Reads `text` into `record`. On failure returns false, sets *error (when given) to a message with
// the JSON path of the bad value, and leaves `record` untouched.
template <JsonRecordType T>
bool FromJson(std::string_view text, T& record, std::string* error = nullptr) {
    JsonDocument json;
    if (!json_record::Parse(text, json, error)) return false;
    json_record::ReadContext ctx;
    ctx.error = error;
    T updated = record;
    if (!json_record::Read(json.Root(), updated, ctx)) return false;
    record = std::move(updated);
    return true;
}

}  // namespace engine
