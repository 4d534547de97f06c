#pragma once

// A short, human-readable summary of a run's JSON report (--summary REPORT), for ./play on a
// machine without a display: the scene, the game time played, the match (started or not, the
// fighters alive, the player's hit points and position, money) and what the bot did.
//
// The match facts are read from the game's "match" section when there is one: "isStart", "clock",
// "coins", "roster" (entries with "nickname", "player" (true for the player's fighter), "hp",
// "position" [x, y, z]) and "Base" ("lvl", "name", "money"). Whatever is missing prints as "-",
// so a report of any scene summarises.

#include <string>

#include "engine/json/JsonValue.h"

namespace engine {

std::string SummarizeReport(const JsonValue& report);

enum class SummaryResult {
    Ok,
    Unreadable,  // the path is missing, a directory, or cannot be read
    NotAReport,  // read, but not a run's report: bad JSON, nested too deep, another value, or an
                 // object without the run's "scene", "frames" and "runner"
};

// Reads `path` and summarises it; on failure `error` (when given) says which of the two it was.
SummaryResult SummarizeReportFile(const std::string& path, std::string& summary,
                                  std::string* error);

}  // namespace engine
