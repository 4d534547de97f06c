#include "engine/store/JsonRecord.h"

#include <charconv>
#include <cstdlib>

namespace engine::json_record {
namespace {

std::string Where(const std::string& path) {
    return path.empty() ? "at the top level" : "at " + path;
}

// A short sample of the offending value, so a message never grows with the input.
std::string Sample(const Json& value) {
    std::string text = Dump(value);
    constexpr size_t kMax = 40;
    if (text.size() > kMax) {
        text.resize(kMax);
        text += "...";
    }
    return text;
}

}  // namespace

bool ReadContext::Fail(std::string_view expected, const Json& found) {
    if (error) {
        *error = Where(path) + ": expected " + std::string(expected) + ", found " +
                 found.type_name() + " " + Sample(found);
    }
    return false;
}

bool ReadContext::FailRange(std::string_view what, const Json& found) {
    if (error) *error = Where(path) + ": " + Sample(found) + " is outside " + std::string(what);
    return false;
}

double ShortestFloat(float value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof(text) - 1, value);
    *result.ptr = '\0';
    return std::strtod(text, nullptr);
}

bool Parse(std::string_view text, Json& out, std::string* error) {
    // The parser takes a NUL byte for the end of the input and would accept whatever precedes
    // it; valid JSON never holds one raw.
    if (const size_t nul = text.find('\0'); nul != std::string_view::npos) {
        if (error) *error = "not valid JSON: a NUL byte at offset " + std::to_string(nul);
        return false;
    }
    // Exceptions stay inside this function: the parser's exception is the only way to get its
    // message (line, column, what it read).
    try {
        out = Json::parse(text.begin(), text.end());
        return true;
    } catch (const Json::exception& e) {
        if (error) {
            // The message quotes the last token read, which can be as long as the input.
            constexpr size_t kMax = 200;
            *error = std::string("not valid JSON: ") + e.what();
            if (error->size() > kMax) {
                error->resize(kMax);
                *error += "...";
            }
        }
        return false;
    }
}

std::string Dump(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace engine::json_record
