#pragma once

// What a batch of matches adds up to. Each match's report is boiled down to a row (the facts the
// summary needs, each one unknown when the report lacks it); the summary is computed from the rows
// alone and carries them, so shards' summaries merge into exactly what one batch over the same
// seeds gives.
//
// A row reads, all optional:
//   length     match.clock, else the report's gameSeconds
//   outcome    match.outcome ("won"/"lost"), else match.endScreen (shown, victory), else
//              match.levelReports (finishes: won, fails: lost)
//   per slot   the opponents of match.roster in order (or by their "slot"): kills, and a death
//              when "dead" is true, "alive" is false or hp <= 0; the slot won ("won" of its
//              entry, else: the player lost while this opponent was still alive, i.e. it
//              outlived the player)
//              match.combat.deaths, when there, instead: each opponent by joining order, its
//              death and kills up to the match's end (match.end.atGameSeconds), none after it
//   combat     match.totals (or match itself): balls, hits, blocks, deaths
//   coins      match.coins;  money won: match.moneyWon
//   AI states  match.roster[i].ai (a text), counted per state
// A missing or mistyped field counts as unknown, never as a crash.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct SlotRow {
    std::optional<std::int64_t> kills;
    std::optional<bool> died;
    std::optional<bool> won;
    std::string ai;  // its AI's state at the end; empty: unknown
};

struct MatchRow {
    std::uint64_t seed = 0;
    // A match whose process did not exit 0: how it ended ("exit 3", "signal 11"); empty: ran.
    std::string crash;
    std::optional<double> seconds;
    std::optional<bool> won;  // the player's fighter won (false: lost)
    std::string ended;        // how the match ended, when the report says
    std::vector<SlotRow> slots;
    std::optional<std::int64_t> balls, hits, blocks, deaths, coins, moneyWon;
};

MatchRow RowFromReport(const nlohmann::ordered_json& report, std::uint64_t seed);
nlohmann::ordered_json RowToJson(const MatchRow& row);
// False with `error` when `j` is not a row.
bool RowFromJson(const nlohmann::ordered_json& j, MatchRow& row, std::string* error);

// The 95% Wilson score interval of `successes` out of `trials` (trials > 0).
void WilsonInterval(std::int64_t successes, std::int64_t trials, double& low, double& high);
// Nearest-rank percentile of sorted values (not empty), p in 0..100.
double Percentile(const std::vector<double>& sorted, double p);

// The summary of `rows` (any order; written sorted by seed). `requested` is the number of
// matches asked for (rows.size() when merging).
nlohmann::ordered_json Summarize(std::vector<MatchRow> rows, std::uint64_t requested);
// The rows a summary carries; false with `error` when it has none or a bad one.
bool RowsFromSummary(const nlohmann::ordered_json& summary, std::vector<MatchRow>& rows,
                     std::string* error);

// The picture of a summary: a histogram of match lengths, the win rate of the player and of each
// opponent slot, kills and deaths per slot. SVG text.
std::string SummarySvg(const nlohmann::ordered_json& summary);

}  // namespace app
