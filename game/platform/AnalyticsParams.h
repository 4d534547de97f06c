#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace game {

// A parameter of an analytics event: a 32-bit integer or a text. Numbers travel as numbers, never
// as their decimal text.
using AnalyticsValue = std::variant<int, std::string>;

// Keys and values in the order they were added; the services see them in that order.
using AnalyticsParams = std::vector<std::pair<std::string, AnalyticsValue>>;

}  // namespace game
