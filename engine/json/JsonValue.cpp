#include "engine/json/JsonValue.h"

#include <algorithm>
#include <cmath>

#include "engine/json/JsonNode.h"

namespace engine {
namespace {

using Node = nlohmann::json;

const Node& N(const void* p) { return *static_cast<const Node*>(p); }

std::string Dump(const Node& scalar) {
    return scalar.dump(-1, ' ', false, Node::error_handler_t::replace);
}

// Halfway between the largest float and 2^128: anything below rounds to a finite float (the text
// of FLT_MAX reads back as a double slightly above it), anything from here on would overflow.
constexpr double kFloatRoundsToInf = 0x1.ffffffp127;

// The first place where brackets nest deeper than maxDepth, skipping strings; npos when none.
std::size_t TooDeepAt(std::string_view text, std::size_t maxDepth) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return i;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return std::string_view::npos;
}

std::string LineAndColumn(std::string_view text, std::size_t offset) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::string Cut(std::string s, std::size_t maxChars) {
    if (s.size() <= maxChars) return s;
    std::size_t cut = maxChars;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    s.resize(cut);
    return s + "...";
}

}  // namespace

std::string CutForMessage(std::string_view text, std::size_t maxChars) {
    // Plain printable ASCII short enough needs neither escape nor cut. Loaders path every key
    // they read this way, templates copied during a match included, and the JSON round trip
    // below was most of that.
    if (text.size() <= maxChars && std::all_of(text.begin(), text.end(), [](char ch) {
            return ch >= 0x20 && ch <= 0x7E && ch != '"' && ch != '\\';
        }))
        return std::string(text);
    // Escaped as in JSON (without the quotes), so that a key holding a newline or a stray byte
    // keeps the message on one line of valid text.
    std::string escaped = Dump(Node(std::string(text.substr(0, maxChars + 4))));
    escaped = escaped.substr(1, escaped.size() - 2);
    return Cut(std::move(escaped), maxChars);
}

// ---- JsonValue ----

JsonType JsonValue::Type() const {
    if (!node_) return JsonType::Null;
    switch (N(node_).type()) {
        case Node::value_t::boolean:
            return JsonType::Bool;
        case Node::value_t::number_integer:
        case Node::value_t::number_unsigned:
        case Node::value_t::number_float:
            return JsonType::Number;
        case Node::value_t::string:
            return JsonType::String;
        case Node::value_t::array:
            return JsonType::Array;
        case Node::value_t::object:
            return JsonType::Object;
        default:
            return JsonType::Null;
    }
}

const char* JsonValue::TypeName() const { return node_ ? N(node_).type_name() : "nothing"; }

bool JsonValue::IsIntegerToken() const { return node_ && N(node_).is_number_integer(); }

bool JsonValue::GetBool() const { return node_ && N(node_).is_boolean() && N(node_).get<bool>(); }

const std::string& JsonValue::GetString() const {
    static const std::string empty;
    if (!node_ || !N(node_).is_string()) return empty;
    return N(node_).get_ref<const std::string&>();
}

std::size_t JsonValue::Size() const {
    if (!node_) return 0;
    const Node& n = N(node_);
    return n.is_array() || n.is_object() ? n.size() : 0;
}

JsonValue JsonValue::operator[](std::size_t index) const {
    if (!node_ || !N(node_).is_array() || index >= N(node_).size()) return {};
    return JsonValue(&N(node_)[index]);
}

JsonValue JsonValue::Find(std::string_view key) const {
    if (!node_ || !N(node_).is_object()) return {};
    auto it = N(node_).find(key);
    if (it == N(node_).end()) return {};
    return JsonValue(&*it);
}

std::vector<std::pair<std::string_view, JsonValue>> JsonValue::Members() const {
    std::vector<std::pair<std::string_view, JsonValue>> members;
    if (!node_ || !N(node_).is_object()) return members;
    members.reserve(N(node_).size());
    for (auto it = N(node_).begin(); it != N(node_).end(); ++it)
        members.emplace_back(it.key(), JsonValue(&it.value()));
    return members;
}

NumberFit JsonValue::ReadSigned(std::int64_t min, std::int64_t max, std::int64_t& out,
                                WholeFloats wholeFloats) const {
    if (!node_ || !N(node_).is_number()) return NumberFit::NotANumber;
    const Node& n = N(node_);
    if (n.is_number_unsigned()) {
        const auto v = n.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(max)) return NumberFit::OutOfRange;
        out = static_cast<std::int64_t>(v);
        return NumberFit::Ok;
    }
    if (n.is_number_integer()) {
        const auto v = n.get<std::int64_t>();
        if (v < min || v > max) return NumberFit::OutOfRange;
        out = v;
        return NumberFit::Ok;
    }
    const double d = n.get<double>();
    if (wholeFloats == WholeFloats::Refuse || d != std::floor(d)) return NumberFit::NotWhole;
    // [min, max + 1) as doubles: both ends are exact (powers of two or zero for every type).
    const double lower = static_cast<double>(min);
    const double upper = static_cast<double>(max / 2 + 1) * 2.0;
    if (d < lower || d >= upper) return NumberFit::OutOfRange;
    out = static_cast<std::int64_t>(d);
    return NumberFit::Ok;
}

NumberFit JsonValue::ReadUnsigned(std::uint64_t max, std::uint64_t& out,
                                  WholeFloats wholeFloats) const {
    if (!node_ || !N(node_).is_number()) return NumberFit::NotANumber;
    const Node& n = N(node_);
    if (n.is_number_unsigned()) {
        const auto v = n.get<std::uint64_t>();
        if (v > max) return NumberFit::OutOfRange;
        out = v;
        return NumberFit::Ok;
    }
    if (n.is_number_integer()) {
        const auto v = n.get<std::int64_t>();
        if (v < 0 || static_cast<std::uint64_t>(v) > max) return NumberFit::OutOfRange;
        out = static_cast<std::uint64_t>(v);
        return NumberFit::Ok;
    }
    const double d = n.get<double>();
    if (wholeFloats == WholeFloats::Refuse || d != std::floor(d)) return NumberFit::NotWhole;
    const double upper = static_cast<double>(max / 2 + 1) * 2.0;
    if (d < 0 || d >= upper) return NumberFit::OutOfRange;
    out = static_cast<std::uint64_t>(d);
    return NumberFit::Ok;
}

NumberFit JsonValue::ReadReal(bool singlePrecision, double& out) const {
    if (!node_ || !N(node_).is_number()) return NumberFit::NotANumber;
    const double d = N(node_).get<double>();
    if (!std::isfinite(d) || (singlePrecision && std::fabs(d) >= kFloatRoundsToInf))
        return NumberFit::OutOfRange;
    out = d;
    return NumberFit::Ok;
}

std::string JsonValue::Describe(std::size_t maxChars) const {
    if (!node_) return "nothing";
    // An explicit stack instead of the parser's recursive writer, stopped as soon as the text
    // is long enough.
    struct Frame {
        const Node* node;
        Node::const_iterator it;
        bool first;
    };
    std::vector<Frame> stack;
    std::string out;
    auto emit = [&](const Node& v) {
        if (v.is_array() || v.is_object()) {
            out += v.is_array() ? '[' : '{';
            stack.push_back({&v, v.begin(), true});
        } else {
            out += Dump(v);
        }
    };
    emit(N(node_));
    while (!stack.empty() && out.size() <= maxChars) {
        Frame& f = stack.back();
        if (f.it == f.node->end()) {
            out += f.node->is_array() ? ']' : '}';
            stack.pop_back();
            continue;
        }
        if (!f.first) out += ',';
        f.first = false;
        const Node& v = *f.it;
        if (f.node->is_object()) {
            out += Dump(Node(f.it.key()));
            out += ':';
        }
        ++f.it;  // before emit, which may grow the stack and move f
        emit(v);
    }
    return Cut(std::move(out), maxChars);
}

// ---- JsonDocument ----

struct JsonDocument::Impl {
    Node root;
};

JsonDocument::JsonDocument() : impl_(std::make_unique<Impl>()) {}
JsonDocument::~JsonDocument() = default;
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;

JsonValue JsonDocument::Root() const { return impl_ ? JsonValue(&impl_->root) : JsonValue(); }

bool JsonDocument::Parse(std::string_view text, JsonDocument& out, std::string* error,
                         std::size_t maxDepth) {
    if (!out.impl_) out.impl_ = std::make_unique<Impl>();
    out.impl_->root = nullptr;
    auto fail = [&](std::string message) {
        if (error) *error = std::move(message);
        return false;
    };
    // The parser would take a NUL byte for the end of some inputs; valid JSON never holds one.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos)
        return fail("a NUL byte at offset " + std::to_string(nul));
    if (const std::size_t at = TooDeepAt(text, maxDepth); at != std::string_view::npos)
        return fail("nested deeper than " + std::to_string(maxDepth) + " levels at " +
                    LineAndColumn(text, at));
    // Every exception of the parser ends here: its message is the only way to learn where the
    // text went wrong.
    try {
        out.impl_->root = Node::parse(text.begin(), text.end());
        return true;
    } catch (const Node::parse_error& e) {
        // "[json.exception.parse_error.101] parse error at line 2, column 5: syntax error ...":
        // keep from "at line"; the message quotes the last token read, which can be huge.
        std::string what = e.what();
        const std::size_t at = what.find(" at line");
        std::string detail = at == std::string::npos ? ": " + what : what.substr(at);
        return fail(Cut("syntax error" + detail, 240));
    } catch (const Node::out_of_range& e) {
        // The only one the parser raises is a number beyond a double (406).
        std::string what = e.what();
        const std::size_t q = what.find('\'');
        std::string token = q == std::string::npos ? what : what.substr(q);
        return fail("a number too large for a double: " + Cut(std::move(token), 40));
    } catch (const Node::exception& e) {
        return fail(Cut(std::string("unreadable JSON: ") + e.what(), 240));
    }
}

// ---- JsonWriter ----

void JsonWriter::BeforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back()) text_ += ',';
        first_.back() = false;
    }
}

void JsonWriter::Null() {
    BeforeValue();
    text_ += "null";
}
void JsonWriter::Bool(bool value) {
    BeforeValue();
    text_ += value ? "true" : "false";
}
void JsonWriter::Int(std::int64_t value) {
    BeforeValue();
    text_ += std::to_string(value);
}
void JsonWriter::Uint(std::uint64_t value) {
    BeforeValue();
    text_ += std::to_string(value);
}
void JsonWriter::Double(double value) {
    BeforeValue();
    text_ += std::isfinite(value) ? Dump(Node(value)) : "null";
}
void JsonWriter::String(std::string_view value) {
    BeforeValue();
    text_ += Dump(Node(std::string(value)));
}
void JsonWriter::BeginArray() {
    BeforeValue();
    text_ += '[';
    first_.push_back(true);
}
void JsonWriter::EndArray() {
    text_ += ']';
    if (!first_.empty()) first_.pop_back();
}
void JsonWriter::BeginObject() {
    BeforeValue();
    text_ += '{';
    first_.push_back(true);
}
void JsonWriter::Key(std::string_view key) {
    BeforeValue();
    text_ += Dump(Node(std::string(key)));
    text_ += ':';
    afterKey_ = true;
}
void JsonWriter::EndObject() {
    text_ += '}';
    if (!first_.empty()) first_.pop_back();
}

}  // namespace engine
