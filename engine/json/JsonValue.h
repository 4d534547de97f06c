#pragma once

// Read-only views of parsed JSON, for every reader of data files and saved records: scene and
// template files, animation controllers, saved records, run reports. The parser behind them stays
// inside engine_json, so code that reads data never sees a third-party type.
//
// Numbers have one reader, ReadNumber, with one set of range rules for all of them: an integer
// target takes a whole number within its type's range (never wrapped, never clamped); a float
// takes only values that round to a finite float (1e39 is refused, not read as infinity); a
// double takes any number the parser accepted (the parser refuses numbers beyond a double, such as
// 1e400, as bad text).

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

// Text from a file as a message shows it (a key in a JSON path, a name): escaped as in a JSON
// string (a newline as \n, invalid UTF-8 as U+FFFD) and cut on a character boundary after
// maxChars bytes with "..." appended, so that a message stays one line and never grows with the
// input.
std::string CutForMessage(std::string_view text, std::size_t maxChars = 80);

enum class JsonType : std::uint8_t { Null, Bool, Number, String, Array, Object };

enum class NumberFit : std::uint8_t {
    Ok,
    NotANumber,
    NotWhole,    // a fraction, or a float token where only integer tokens are accepted
    OutOfRange,  // beyond the target type
};

// Whether an integer target accepts a whole number written as a float (3.0, 1e3). Hand-written
// data does; machine-written records, whose integers are always written as integers, do not.
enum class WholeFloats : std::uint8_t { Accept, Refuse };

class JsonValue {
public:
    // An absent value: what Find and operator[] give for a missing member or element.
    JsonValue() = default;

    bool Exists() const { return node_ != nullptr; }
    JsonType Type() const;
    bool IsNull() const { return Exists() && Type() == JsonType::Null; }
    bool IsBool() const { return Exists() && Type() == JsonType::Bool; }
    bool IsNumber() const { return Exists() && Type() == JsonType::Number; }
    bool IsString() const { return Exists() && Type() == JsonType::String; }
    bool IsArray() const { return Exists() && Type() == JsonType::Array; }
    bool IsObject() const { return Exists() && Type() == JsonType::Object; }
    // "null", "boolean", "number", "string", "array", "object"; "nothing" when absent.
    const char* TypeName() const;
    // An integer token (not 3.0 or 1e3).
    bool IsIntegerToken() const;

    // False unless a boolean.
    bool GetBool() const;
    // Empty unless a string.
    const std::string& GetString() const;
    // Elements of an array or members of an object; 0 otherwise.
    std::size_t Size() const;
    // Absent unless an array with that element.
    JsonValue operator[](std::size_t index) const;
    // Absent unless an object with that member.
    JsonValue Find(std::string_view key) const;
    // An object's members in the document's order (empty otherwise). For loading, not hot paths.
    std::vector<std::pair<std::string_view, JsonValue>> Members() const;

    // The one reader of JSON numbers, for bool-less arithmetic types. `out` is written only on Ok.
    template <class T>
    requires std::is_arithmetic_v<T> && (!std::is_same_v<T, bool>)
    NumberFit ReadNumber(T& out, WholeFloats wholeFloats = WholeFloats::Accept) const {
        if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
            std::int64_t v = 0;
            NumberFit fit = ReadSigned(std::numeric_limits<T>::min(), std::numeric_limits<T>::max(),
                                       v, wholeFloats);
            if (fit == NumberFit::Ok) out = static_cast<T>(v);
            return fit;
        } else if constexpr (std::is_integral_v<T>) {
            std::uint64_t v = 0;
            NumberFit fit = ReadUnsigned(std::numeric_limits<T>::max(), v, wholeFloats);
            if (fit == NumberFit::Ok) out = static_cast<T>(v);
            return fit;
        } else {
            double v = 0;
            NumberFit fit = ReadReal(sizeof(T) <= sizeof(float), v);
            if (fit == NumberFit::Ok) out = static_cast<T>(v);
            return fit;
        }
    }

    // The value as compact JSON for a message, invalid UTF-8 replaced, cut on a character
    // boundary after maxChars bytes with "..." appended. Only what is shown is visited, so a value
    // nested a million deep costs no more than a short one.
    std::string Describe(std::size_t maxChars) const;

private:
    friend struct JsonAccess;
    friend class JsonDocument;
    explicit JsonValue(const void* node) : node_(node) {}
    NumberFit ReadSigned(std::int64_t min, std::int64_t max, std::int64_t& out,
                         WholeFloats wholeFloats) const;
    NumberFit ReadUnsigned(std::uint64_t max, std::uint64_t& out, WholeFloats wholeFloats) const;
    NumberFit ReadReal(bool singlePrecision, double& out) const;

    const void* node_ = nullptr;
};

// One parsed JSON text, owning its values.
class JsonDocument {
public:
    // Deeper nesting is refused before it is parsed: nothing that walks a value (copies, messages,
    // the loaders) can then run out of stack. Far beyond any real file of this game.
    static constexpr std::size_t kMaxDepth = 256;

    JsonDocument();
    ~JsonDocument();
    JsonDocument(JsonDocument&&) noexcept;
    JsonDocument& operator=(JsonDocument&&) noexcept;

    // Parses the whole text as one JSON value. On failure `out` holds null and *error says what
    // and where, without a prefix: "syntax error at line 2, column 5: ...", "a number too large
    // for a double: 1e400", "nested deeper than 256 levels at line 1, column 257", "a NUL byte at
    // offset 3". Nothing throws.
    static bool Parse(std::string_view text, JsonDocument& out, std::string* error,
                      std::size_t maxDepth = kMaxDepth);

    JsonValue Root() const;

private:
    friend struct JsonAccess;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Compact JSON text written value by value, members in the order written; the same text the
// parser's own writer gives (escapes, shortest round-trip doubles, invalid UTF-8 as U+FFFD).
class JsonWriter {
public:
    void Null();
    void Bool(bool value);
    void Int(std::int64_t value);
    void Uint(std::uint64_t value);
    void Double(double value);  // non-finite: null
    void String(std::string_view value);
    void BeginArray();
    void EndArray();
    void BeginObject();
    void Key(std::string_view key);  // then the member's value
    void EndObject();

    const std::string& Text() const { return text_; }
    std::string Take() { return std::move(text_); }

private:
    void BeforeValue();
    std::string text_;
    std::vector<bool> first_;  // per open container: no element written yet
    bool afterKey_ = false;
};

}  // namespace engine
