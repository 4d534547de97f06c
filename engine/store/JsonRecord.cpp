#include "engine/store/JsonRecord.h"

#include <charconv>
#include <cstdlib>

namespace engine::json_record {
namespace {

std::string Where(const std::string& path) {
    return path.empty() ? "at the top level" : "at " + path;
}

// A short sample of the offending value, so a message never grows with the input (and never
// walks a deeply nested value whole).
std::string Sample(const JsonValue& value) { return value.Describe(40); }

}  // namespace

bool ReadContext::Fail(std::string_view expected, const JsonValue& found) {
    if (error) {
        *error = Where(path) + ": expected " + std::string(expected) + ", found " +
                 found.TypeName() + " " + Sample(found);
    }
    return false;
}

bool ReadContext::FailRange(std::string_view what, const JsonValue& found) {
    if (error) *error = Where(path) + ": " + Sample(found) + " is outside " + std::string(what);
    return false;
}

double ShortestFloat(float value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof(text) - 1, value);
    *result.ptr = '\0';
    return std::strtod(text, nullptr);
}

bool Parse(std::string_view text, JsonDocument& out, std::string* error) {
    std::string why;
    if (JsonDocument::Parse(text, out, &why)) return true;
    if (error) *error = "not valid JSON: " + why;
    return false;
}

}  // namespace engine::json_record
