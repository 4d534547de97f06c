#pragma once

// Inside the engine only: the parser's node behind a JsonValue, for engine readers written
// against nlohmann directly. Include it from .cpp files, never from a header, and link
// nlohmann_json PRIVATE.

#include <nlohmann/json.hpp>

#include "engine/json/JsonValue.h"

namespace engine {

struct JsonAccess {
    using Node = nlohmann::json;
    static const Node& Get(const JsonValue& v) {
        static const Node absent;
        return v.node_ ? *static_cast<const Node*>(v.node_) : absent;
    }
    static JsonValue Wrap(const Node& node) { return JsonValue(&node); }
};

}  // namespace engine
