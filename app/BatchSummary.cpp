/*
 * Turns one match's JSON report into a MatchRow, a list of rows into a summary, and a summary into
 * an SVG picture. Values that a report lacks stay empty optionals, are written as null and are
 * left out of the totals and denominators, so unknown is never mistaken for zero. The summary
 * carries its rows: RowToJson writes them and RowsFromSummary reads them back through RowFromJson,
 * after which Summarize can work out everything again over a larger set. SummarySvg draws from the
 * summary JSON alone and not from the rows' own type.
 */
#include "app/BatchSummary.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

namespace app {
namespace {

using Json = nlohmann::ordered_json;

// Returns a pointer into j, valid only while j lives unchanged, or null when j is no object or
// lacks the key. The readers below accept that null, so lookups can be nested without a check at
// each step.
const Json* Member(const Json& j, const char* key) {
    if (!j.is_object()) return nullptr;
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

std::optional<double> Number(const Json* j) {
    if (j && j->is_number()) {
        const double v = j->get<double>();
        if (std::isfinite(v)) return v;
    }
    return std::nullopt;
}

// Accepts a float that holds a whole number: 3.0 gives 3, 3.5 gives nothing. The bound lies just
// under 2 to the 53rd, where doubles still hold each integer exactly and the cast can't overflow.
std::optional<std::int64_t> Whole(const Json* j) {
    if (j && j->is_number_integer()) return j->get<std::int64_t>();
    if (j && j->is_number_float()) {
        const double v = j->get<double>();
        if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9e15)
            return static_cast<std::int64_t>(v);
    }
    return std::nullopt;
}

// Takes real booleans only; 0, 1 or "true" count as unknown.
std::optional<bool> Flag(const Json* j) {
    if (j && j->is_boolean()) return j->get<bool>();
    return std::nullopt;
}

// The writing side of the optionals: an empty one becomes null, which the typed readers turn back
// into an empty one.
template <class T>
Json Opt(const std::optional<T>& v) {
    return v ? Json(*v) : Json(nullptr);
}

// Six decimals, written as the shortest text of the rounded number (no 16.983245999999998).
double Round(double v) { return std::round(v * 1e6) / 1e6; }

}  // namespace

// Fills the row from the most direct source present and falls back step by step. A missing or
// mistyped field is no error and just stays unknown. The seed comes from the caller, not from the
// report.
MatchRow RowFromReport(const Json& report, std::uint64_t seed) {
    MatchRow row;
    row.seed = seed;
    const Json* match = Member(report, "match");
    if (match) {
        // The match clock when the end was first seen; a match still running counts its clock.
        const Json* end = Member(*match, "end");
        if (end && Flag(Member(*end, "reached")).value_or(false))
            row.seconds = Number(Member(*end, "atClock"));
        if (!row.seconds) row.seconds = Number(Member(*match, "clock"));
    }
    // Last resort for the length, which also serves a report with no match object; such a row ends
    // here with only its seed and length.
    if (!row.seconds) row.seconds = Number(Member(report, "gameSeconds"));
    if (!match || !match->is_object()) return row;

    // Any other text leaves the result open, so the two sources below still get their turn.
    if (const Json* o = Member(*match, "outcome"); o && o->is_string()) {
        const std::string s = o->get<std::string>();
        if (s == "won" || s == "win") row.won = true;
        if (s == "lost" || s == "lose" || s == "loss") row.won = false;
    }
    if (!row.won) {
        // The end screen once the level is decided.
        const Json* screen = Member(*match, "endScreen");
        const auto shown = screen ? Flag(Member(*screen, "shown")) : std::nullopt;
        const auto victory = screen ? Flag(Member(*screen, "victory")) : std::nullopt;
        // The victory flag counts only on a screen that was shown; before that it decides nothing.
        if (shown && *shown && victory) row.won = *victory;
    }
    if (!row.won) {
        if (const Json* lr = Member(*match, "levelReports")) {
            // Decides only when the counts agree: 1 finish and 0 fails is a win, 0 and 1 a loss,
            // while 1 and 1 stays unknown. A missing count doesn't contradict the other one.
            const auto finishes = Whole(Member(*lr, "finishes"));
            const auto fails = Whole(Member(*lr, "fails"));
            if (finishes && *finishes > 0 && !(fails && *fails > 0)) row.won = true;
            if (fails && *fails > 0 && !(finishes && *finishes > 0)) row.won = false;
        }
    }
    if (const Json* e = Member(*match, "ended"); e && e->is_string())
        row.ended = e->get<std::string>();

    if (const Json* roster = Member(*match, "roster"); roster && roster->is_array()) {
        // Numbers the opponents in roster order, skipping the player, for entries that give no
        // slot of their own.
        std::size_t next = 0;
        for (const Json& f : *roster) {
            if (!f.is_object()) continue;
            const auto player = Flag(Member(f, "player"));
            const Json* role = Member(f, "role");
            const bool isPlayer =
                (player && *player) || (role && role->is_string() && *role == "player");
            if (isPlayer) continue;
            std::size_t slot = next++;
            // An explicit slot wins over the counted one. The upper bound stops a stray large
            // number from growing the list without limit.
            if (auto s = Whole(Member(f, "slot")); s && *s >= 0 && *s < 64)
                slot = static_cast<std::size_t>(*s);
            // Slots skipped by a jump in numbering are filled with empty rows. The reference below
            // must be taken after the resize, which may move the elements.
            if (row.slots.size() <= slot) row.slots.resize(slot + 1);
            SlotRow& r = row.slots[slot];
            r.kills = Whole(Member(f, "kills"));
            // The first of three signs that is present decides: dead, then the opposite of alive,
            // then hit points at or below zero.
            if (auto dead = Flag(Member(f, "dead")))
                r.died = *dead;
            else if (auto alive = Flag(Member(f, "alive")))
                r.died = !*alive;
            else if (auto hp = Number(Member(f, "hp")))
                r.died = *hp <= 0;
            r.won = Flag(Member(f, "won"));
            // Without a flag of its own, an opponent has won if the player lost and it is still
            // alive.
            if (!r.won && row.won && r.died) r.won = !*row.won && !*r.died;
            if (const Json* ai = Member(f, "ai"); ai && ai->is_string())
                r.ai = ai->get<std::string>();
        }
    }
    // The fight's own record: every opponent by its joining order (slot = fighter - 1, the
    // player's fighter joining first), and the match's totals.
    if (const Json* fight = Member(*match, "combat"); fight && fight->is_object()) {
        const Json* deaths = Member(*fight, "deaths");
        const auto fighters = Whole(Member(*fight, "fighters"));
        // At most 65 fighters means at most 64 opponents, the same limit as for roster slots. With
        // fewer than two there is no opponent to list.
        if (deaths && deaths->is_array() && fighters && *fighters > 1 && *fighters <= 65) {
            // Replaces whatever the roster gave. The list of deaths covers the whole fight, so an
            // opponent it doesn't name has a known zero and a known survival, not an unknown.
            row.slots.assign(static_cast<std::size_t>(*fighters - 1), SlotRow{});
            for (SlotRow& r : row.slots) {
                r.kills = 0;
                r.died = false;
            }
            // Only the match's own deaths: a run may go on past the end (the bots fight on once
            // the player is down), and those later deaths decide nothing.
            std::optional<double> endedAt;
            if (const Json* end = Member(*match, "end");
                end && Flag(Member(*end, "reached")).value_or(false))
                endedAt = Number(Member(*end, "atGameSeconds"));
            for (const Json& d : *deaths) {
                const auto at = Number(Member(d, "time"));
                // The small margin keeps the death that ended the match despite rounding: with an
                // end at 30.0, one at 30.00005 counts and one at 30.01 doesn't. A death without a
                // time counts as well.
                if (endedAt && at && *at > *endedAt + 1e-4) continue;
                const auto victim = Whole(Member(d, "fighter"));
                const auto killer = Whole(Member(d, "killer"));
                // Fighter 0 is the player and has no slot, so fighter 2 lands in slot 1. Killer
                // and victim are checked apart, and an opponent that downs the player still gets
                // the kill.
                if (victim && *victim >= 1 && *victim < *fighters)
                    row.slots[static_cast<std::size_t>(*victim - 1)].died = true;
                if (killer && *killer >= 1 && *killer < *fighters)
                    ++*row.slots[static_cast<std::size_t>(*killer - 1)].kills;
            }
            // Each opponent still standing wins when the player lost, so a match can have several
            // winning slots; none wins when the player did.
            for (SlotRow& r : row.slots)
                if (row.won) r.won = !*row.won && !*r.died;
        }
        // From here on the combat object is the only source for the throw and hit counts: what it
        // lacks stays unknown, and the totals further down are not consulted. A sum with one part
        // missing would be too low, so both parts are needed.
        const auto straight = Whole(Member(*fight, "thrownStraight"));
        const auto aimed = Whole(Member(*fight, "thrownAimed"));
        if (straight && aimed) row.balls = *straight + *aimed;
        row.hits = Whole(Member(*fight, "hits"));
        row.blocks = Whole(Member(*fight, "blocks"));
        if (deaths && deaths->is_array()) row.deaths = static_cast<std::int64_t>(deaths->size());
        row.coins = Whole(Member(*match, "coins"));
        row.moneyWon = Whole(Member(*match, "moneyWon"));
        return row;
    }
    const Json* totals = Member(*match, "totals");
    // The counts may sit in their own totals object or directly in the match.
    const Json& t = totals && totals->is_object() ? *totals : *match;
    row.balls = Whole(Member(t, "balls"));
    row.hits = Whole(Member(t, "hits"));
    row.blocks = Whole(Member(t, "blocks"));
    row.deaths = Whole(Member(t, "deaths"));
    row.coins = Whole(Member(*match, "coins"));
    row.moneyWon = Whole(Member(*match, "moneyWon"));
    return row;
}

// Unknown numbers and flags keep their key with a null value, while empty texts are left out.
// RowFromJson reads both forms back as they were, so a change to a field has to be made in both
// functions.
Json RowToJson(const MatchRow& r) {
    Json j;
    j["seed"] = r.seed;
    if (!r.crash.empty()) j["crash"] = r.crash;
    j["seconds"] = Opt(r.seconds);
    j["won"] = Opt(r.won);
    if (!r.ended.empty()) j["ended"] = r.ended;
    Json slots = Json::array();
    for (const SlotRow& s : r.slots) {
        Json o = {{"kills", Opt(s.kills)}, {"died", Opt(s.died)}, {"won", Opt(s.won)}};
        if (!s.ai.empty()) o["ai"] = s.ai;
        slots.push_back(std::move(o));
    }
    j["slots"] = std::move(slots);
    j["balls"] = Opt(r.balls);
    j["hits"] = Opt(r.hits);
    j["blocks"] = Opt(r.blocks);
    j["deaths"] = Opt(r.deaths);
    j["coins"] = Opt(r.coins);
    j["moneyWon"] = Opt(r.moneyWon);
    return j;
}

// Only the seed is required, as merging tells matches apart by it. Other fields that are missing
// or of the wrong type come back as unknown.
bool RowFromJson(const Json& j, MatchRow& r, std::string* error) {
    auto seed = Whole(Member(j, "seed"));
    if (!j.is_object() || !seed || *seed < 0) {
        if (error) *error = "a match row without a seed";
        return false;
    }
    // Clears what the caller's row held, so a field absent from the JSON can't keep an old value.
    // On failure the row is left as it was.
    r = MatchRow{};
    r.seed = static_cast<std::uint64_t>(*seed);
    if (const Json* c = Member(j, "crash"); c && c->is_string()) r.crash = c->get<std::string>();
    r.seconds = Number(Member(j, "seconds"));
    r.won = Flag(Member(j, "won"));
    if (const Json* e = Member(j, "ended"); e && e->is_string()) r.ended = e->get<std::string>();
    if (const Json* slots = Member(j, "slots"); slots && slots->is_array())
        for (const Json& s : *slots) {
            SlotRow sr;
            sr.kills = Whole(Member(s, "kills"));
            sr.died = Flag(Member(s, "died"));
            sr.won = Flag(Member(s, "won"));
            if (const Json* ai = Member(s, "ai"); ai && ai->is_string())
                sr.ai = ai->get<std::string>();
            // Pushed even when the entry held nothing usable, because a slot is known only by its
            // position in the list.
            r.slots.push_back(std::move(sr));
        }
    r.balls = Whole(Member(j, "balls"));
    r.hits = Whole(Member(j, "hits"));
    r.blocks = Whole(Member(j, "blocks"));
    r.deaths = Whole(Member(j, "deaths"));
    r.coins = Whole(Member(j, "coins"));
    r.moneyWon = Whole(Member(j, "moneyWon"));
    return true;
}

// The Wilson score interval at 95%. Trials must be above zero, which Rate checks beforehand. For 5
// of 10 it gives about 0.237 to 0.763; for 0 of 10 it runs from 0 to about 0.278, where a plain
// normal interval would shrink to a point.
void WilsonInterval(std::int64_t successes, std::int64_t trials, double& low, double& high) {
    const double z = 1.959963984540054;
    const double n = static_cast<double>(trials);
    const double p = static_cast<double>(successes) / n;
    const double denom = 1 + z * z / n;
    const double centre = (p + z * z / (2 * n)) / denom;
    const double half = z * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / denom;
    // Rounding can push the ends slightly outside the range of a share, so they are cut to 0 and
    // 1.
    low = std::max(0.0, centre - half);
    high = std::min(1.0, centre + half);
}

// Nearest rank: returns a value that did occur, with no averaging between neighbours. With 10
// values p90 is the 9th and p99 the 10th, as 9.9 rounds up. The list must be in ascending order
// and not empty.
double Percentile(const std::vector<double>& sorted, double p) {
    const double n = static_cast<double>(sorted.size());
    std::size_t rank = static_cast<std::size_t>(std::ceil(p / 100.0 * n));
    // Lets p = 0 give the smallest value instead of reading before the start.
    rank = std::clamp<std::size_t>(rank, 1, sorted.size());
    return sorted[rank - 1];
}

namespace {

Json Rate(std::int64_t successes, std::int64_t trials) {
    // With no trials the keys stay and the values are null, which also keeps WilsonInterval from
    // dividing by zero.
    if (trials <= 0) return {{"rate", nullptr}, {"low95", nullptr}, {"high95", nullptr}};
    double lo = 0, hi = 0;
    WilsonInterval(successes, trials, lo, hi);
    return {{"rate", Round(static_cast<double>(successes) / trials)},
            {"low95", Round(lo)},
            {"high95", Round(hi)}};
}

// Sum and count of a field over the matches that have it.
struct Tally {
    std::int64_t sum = 0, known = 0;
    void Add(const std::optional<std::int64_t>& v) {
        if (v) sum += *v, ++known;
    }
    Json ToJson() const {
        return {
            {"total", sum},
            {"known", known},
            {"perMatch", known ? Json(Round(static_cast<double>(sum) / known)) : Json(nullptr)}};
    }
};

}  // namespace

// Takes the rows by value so it can sort them without touching the caller's list. With seeds
// unique, the result doesn't depend on the order in which matches finished or shards were named.
Json Summarize(std::vector<MatchRow> rows, std::uint64_t requested) {
    std::sort(rows.begin(), rows.end(),
              [](const MatchRow& a, const MatchRow& b) { return a.seed < b.seed; });
    Json s;
    std::int64_t played = 0, crashed = 0, wins = 0, losses = 0;
    std::vector<double> lengths;
    Tally balls, hits, blocks, deaths, coins, money;
    // Each field has its own known count, since a match may report an opponent's kills but not its
    // death or result.
    struct SlotTally {
        std::int64_t matches = 0, kills = 0, killsKnown = 0, deaths = 0, deathsKnown = 0, wins = 0,
                     winsKnown = 0;
        std::map<std::string, std::int64_t> ai;
    };
    std::vector<SlotTally> slots;
    std::map<std::string, std::int64_t> ended;
    Json crashes = Json::array();
    for (const MatchRow& r : rows) {
        if (!r.crash.empty()) {
            ++crashed;
            crashes.push_back({{"seed", r.seed}, {"how", r.crash}});
            // A crashed match adds nothing to the statistics; it shows up in the crash list, the
            // crash count and the rows.
            continue;
        }
        ++played;
        if (r.won) ++(*r.won ? wins : losses);
        if (r.seconds) lengths.push_back(*r.seconds);
        if (!r.ended.empty()) ++ended[r.ended];
        balls.Add(r.balls), hits.Add(r.hits), blocks.Add(r.blocks), deaths.Add(r.deaths);
        coins.Add(r.coins), money.Add(r.moneyWon);
        // Grows to the widest match seen. A slot that some matches lack has a matches count below
        // the number played.
        if (slots.size() < r.slots.size()) slots.resize(r.slots.size());
        for (std::size_t i = 0; i < r.slots.size(); ++i) {
            const SlotRow& sr = r.slots[i];
            SlotTally& t = slots[i];
            ++t.matches;
            if (sr.kills) t.kills += *sr.kills, ++t.killsKnown;
            // The flag adds 0 or 1, so the sum is the number of matches in which this opponent
            // died.
            if (sr.died) t.deaths += *sr.died, ++t.deathsKnown;
            if (sr.won) t.wins += *sr.won, ++t.winsKnown;
            if (!sr.ai.empty()) ++t.ai[sr.ai];
        }
    }
    s["matches"] = {{"requested", requested},
                    {"played", played},
                    {"crashed", crashed},
                    {"firstSeed", rows.empty() ? Json(nullptr) : Json(rows.front().seed)},
                    {"lastSeed", rows.empty() ? Json(nullptr) : Json(rows.back().seed)}};
    // Undecided matches stay out of the rate: 6 wins, 2 losses and 2 unknown give 0.75 over 8
    // matches, with the 2 listed apart.
    Json player = Rate(wins, wins + losses);
    player["wins"] = wins;
    player["losses"] = losses;
    player["unknown"] = played - wins - losses;
    s["player"] = std::move(player);

    // Percentile needs ascending order, and the shortest and longest are read off the ends.
    std::sort(lengths.begin(), lengths.end());
    Json len = {{"known", lengths.size()}};
    // Without any known length only the count is written. SummarySvg looks for the histogram key
    // to tell the two cases apart.
    if (!lengths.empty()) {
        double sum = 0;
        for (double v : lengths) sum += v;
        len["min"] = Round(lengths.front());
        len["p10"] = Round(Percentile(lengths, 10));
        len["p50"] = Round(Percentile(lengths, 50));
        len["p90"] = Round(Percentile(lengths, 90));
        len["p99"] = Round(Percentile(lengths, 99));
        len["max"] = Round(lengths.back());
        len["mean"] = Round(sum / static_cast<double>(lengths.size()));
        // Bins of a round width, about 20 of them up to the longest match.
        const double span = std::max(lengths.back(), 1.0);
        const double raw = span / 20.0;
        // The power of ten at or below the raw width. The loop then takes the first of 1, 2, 5 or
        // 10 times it that is wide enough. A longest match of 137 s gives raw 6.85 and magnitude
        // 1, hence a width of 10 and 14 bins.
        const double mag = std::pow(10.0, std::floor(std::log10(raw)));
        double width = mag;
        for (double m : {1.0, 2.0, 5.0, 10.0})
            if (m * mag >= raw) {
                width = m * mag;
                break;
            }
        // One more than the whole widths that fit, so a longest match lying exactly on an edge has
        // a bin: 200 s at width 10 gives 21.
        const std::size_t bins = static_cast<std::size_t>(std::floor(span / width)) + 1;
        std::vector<std::int64_t> counts(bins, 0);
        for (double v : lengths)
            ++counts[std::min(bins - 1, static_cast<std::size_t>(std::max(v, 0.0) / width))];
        len["histogram"] = {{"binSeconds", width}, {"counts", counts}};
    }
    s["matchSeconds"] = std::move(len);

    Json slotsJson = Json::array();
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const SlotTally& t = slots[i];
        // A null total means that no match reported the field; 0 means matches did and it never
        // happened.
        Json o = {{"slot", i},
                  {"matches", t.matches},
                  {"kills", t.killsKnown ? Json(t.kills) : Json(nullptr)},
                  {"deaths", t.deathsKnown ? Json(t.deaths) : Json(nullptr)},
                  {"wins", t.winsKnown ? Json(t.wins) : Json(nullptr)},
                  {"win", Rate(t.wins, t.winsKnown)}};
        if (!t.ai.empty()) o["ai"] = t.ai;
        slotsJson.push_back(std::move(o));
    }
    s["slots"] = std::move(slotsJson);
    Json combat = {{"balls", balls.ToJson()},
                   {"hits", hits.ToJson()},
                   {"blocks", blocks.ToJson()},
                   {"deaths", deaths.ToJson()}};
    // Blocks as a share of hits and blocks together: 30 blocks and 70 hits give 0.3. With neither
    // there is no share, hence null.
    combat["blockShare"] = hits.sum + blocks.sum > 0
                               ? Json(Round(static_cast<double>(blocks.sum) /
                                            static_cast<double>(hits.sum + blocks.sum)))
                               : Json(nullptr);
    s["combat"] = std::move(combat);
    s["coins"] = coins.ToJson();
    s["moneyWon"] = money.ToJson();
    if (!ended.empty()) s["ended"] = ended;
    s["crashes"] = std::move(crashes);
    // Crashed matches are included, so a merge can count and list them again.
    Json rowsJson = Json::array();
    for (const MatchRow& r : rows) rowsJson.push_back(RowToJson(r));
    s["rows"] = std::move(rowsJson);
    return s;
}

// Uses only the rows and ignores the stored statistics, which Summarize works out anew. Rows are
// appended to the list; after a failure, those read before the bad one remain in it.
bool RowsFromSummary(const Json& summary, std::vector<MatchRow>& rows, std::string* error) {
    const Json* list = Member(summary, "rows");
    if (!list || !list->is_array()) {
        if (error) *error = "not a batch summary (no \"rows\" list)";
        return false;
    }
    for (std::size_t i = 0; i < list->size(); ++i) {
        MatchRow r;
        std::string why;
        if (!RowFromJson((*list)[i], r, &why)) {
            if (error) *error = "rows[" + std::to_string(i) + "]: " + why;
            return false;
        }
        rows.push_back(std::move(r));
    }
    return true;
}

// ---- the picture ----

namespace {

std::string Fmt(double v, int digits = 1) {
    std::ostringstream o;
    o.setf(std::ios::fixed);
    o.precision(digits);
    o << v;
    return o.str();
}

}  // namespace

// The summary must be a JSON object, but sections may be missing: each lookup has an empty
// default, and the picture then says unknown or a question mark. The height grows by 44 per bar,
// so 7 opponents still fit the minimum of 560 while 8 need 566.
std::string SummarySvg(const Json& s) {
    // Tall enough for a bar per opponent slot under the player's.
    const int W = 960,
              H = std::max<int>(
                  560, 170 + 44 * static_cast<int>(s.value("slots", Json::array()).size() + 1));
    std::ostringstream o;
    o << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << W << "\" height=\"" << H
      << "\" viewBox=\"0 0 " << W << ' ' << H << "\" font-family=\"DejaVu Sans, sans-serif\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    const Json& m = s.value("matches", Json::object());
    const Json& p = s.value("player", Json::object());
    // Returns -1 for a missing or null number. That works as a marker because the values drawn
    // here are never negative, and a rate below zero is shown as unknown.
    auto num = [](const Json& j, const char* k) {
        auto it = j.find(k);
        return it != j.end() && it->is_number() ? it->get<double>() : -1.0;
    };
    o << "<text x=\"20\" y=\"30\" font-size=\"20\" font-weight=\"bold\">Batch: "
      << static_cast<long long>(num(m, "played")) << " matches played, "
      << static_cast<long long>(num(m, "crashed")) << " crashed</text>\n";
    {
        const double rate = num(p, "rate");
        o << "<text x=\"20\" y=\"55\" font-size=\"14\">player win rate: "
          << (rate < 0 ? std::string("unknown")
                       : Fmt(rate * 100) + "% (95%: " + Fmt(num(p, "low95") * 100) + "-" +
                             Fmt(num(p, "high95") * 100) + "%)")
          << ", wins " << static_cast<long long>(num(p, "wins")) << ", losses "
          << static_cast<long long>(num(p, "losses")) << ", unknown "
          << static_cast<long long>(num(p, "unknown")) << "</text>\n";
    }

    // Left: histogram of match lengths.
    const int x0 = 60, y0 = 100, w = 500, h = 380;
    o << "<text x=\"" << x0 << "\" y=\"" << y0 - 10
      << "\" font-size=\"15\" font-weight=\"bold\">Match length (game seconds)</text>\n";
    o << "<rect x=\"" << x0 << "\" y=\"" << y0 << "\" width=\"" << w << "\" height=\"" << h
      << "\" fill=\"#f6f6f6\" stroke=\"#999\"/>\n";
    const Json& len = s.value("matchSeconds", Json::object());
    if (len.contains("histogram")) {
        const Json& hist = len["histogram"];
        const double width = hist.value("binSeconds", 1.0);
        const std::vector<std::int64_t> counts = hist.value("counts", std::vector<std::int64_t>{});
        // Starts at 1 so that the scaling below never divides by zero.
        std::int64_t top = 1;
        for (auto c : counts) top = std::max(top, c);
        const double bw = static_cast<double>(w) / std::max<std::size_t>(counts.size(), 1);
        for (std::size_t i = 0; i < counts.size(); ++i) {
            // The tallest bar is 20 short of the frame's height. SVG y grows downwards, so a bar
            // starts at the bottom edge minus its height.
            const double bh = static_cast<double>(counts[i]) / top * (h - 20);
            o << "<rect x=\"" << Fmt(x0 + i * bw + 1) << "\" y=\"" << Fmt(y0 + h - bh)
              << "\" width=\"" << Fmt(std::max(bw - 2, 1.0)) << "\" height=\"" << Fmt(bh)
              << "\" fill=\"#3b78c2\"><title>" << Fmt(i * width) << "-" << Fmt((i + 1) * width)
              << " s: " << counts[i] << "</title></rect>\n";
            // Above 12 bins only every second one is labelled, to keep the numbers from running
            // into each other.
            if (counts.size() <= 12 || i % 2 == 0)
                o << "<text x=\"" << Fmt(x0 + i * bw) << "\" y=\"" << y0 + h + 16
                  << "\" font-size=\"11\">" << Fmt(i * width, 0) << "</text>\n";
        }
        o << "<text x=\"" << x0 - 8 << "\" y=\"" << y0 + 24
          << "\" font-size=\"11\" text-anchor=\"end\">" << top << "</text>\n"
          << "<text x=\"" << x0 - 8 << "\" y=\"" << y0 + h
          << "\" font-size=\"11\" text-anchor=\"end\">0</text>\n";
        o << "<text x=\"" << x0 << "\" y=\"" << y0 + h + 36 << "\" font-size=\"12\">median "
          << Fmt(num(len, "p50")) << " s, p90 " << Fmt(num(len, "p90")) << " s, max "
          << Fmt(num(len, "max")) << " s</text>\n";
    } else {
        o << "<text x=\"" << x0 + 20 << "\" y=\"" << y0 + 40
          << "\" font-size=\"13\">no match lengths known</text>\n";
    }

    // Right: win rate per side (the player, each opponent slot) with its 95% interval, and
    // kills/deaths per slot as text.
    // Room on the right for the widest label, "100.0%".
    const int rx = 620, rw = 280;
    o << "<text x=\"" << rx << "\" y=\"" << y0 - 10
      << "\" font-size=\"15\" font-weight=\"bold\">Win rate (95% interval)</text>\n";
    // The player comes first, so bar i belongs to slot entry i - 1; the colour and the text under
    // the bar rely on that.
    std::vector<std::pair<std::string, Json>> bars;
    bars.emplace_back("player", p);
    const Json slots = s.value("slots", Json::array());
    for (const Json& sl : slots)
        bars.emplace_back("slot " + std::to_string(sl.value("slot", 0)),
                          sl.value("win", Json::object()));
    int y = y0 + 10;
    for (std::size_t i = 0; i < bars.size(); ++i, y += 44) {
        const double rate = num(bars[i].second, "rate");
        o << "<text x=\"" << rx << "\" y=\"" << y + 14 << "\" font-size=\"13\">" << bars[i].first
          << "</text>\n<rect x=\"" << rx + 60 << "\" y=\"" << y << "\" width=\"" << rw - 60
          << "\" height=\"20\" fill=\"#eee\" stroke=\"#bbb\"/>\n";
        if (rate >= 0) {
            const double lo = num(bars[i].second, "low95"), hi = num(bars[i].second, "high95");
            // The track is 220 wide, so a rate of 0.5 fills 110. The interval line uses the same
            // scale and offset.
            const double scale = rw - 60;
            o << "<rect x=\"" << rx + 60 << "\" y=\"" << y << "\" width=\"" << Fmt(rate * scale)
              << "\" height=\"20\" fill=\"" << (i == 0 ? "#2e9e4f" : "#c2473b") << "\"/>\n"
              << "<line x1=\"" << Fmt(rx + 60 + lo * scale) << "\" x2=\""
              << Fmt(rx + 60 + hi * scale) << "\" y1=\"" << y + 10 << "\" y2=\"" << y + 10
              << "\" stroke=\"#000\" stroke-width=\"2\"/>\n"
              << "<text x=\"" << rx + rw + 4 << "\" y=\"" << y + 14 << "\" font-size=\"12\">"
              << Fmt(rate * 100) << "%</text>\n";
        } else {
            o << "<text x=\"" << rx + 66 << "\" y=\"" << y + 14
              << "\" font-size=\"12\" fill=\"#666\">unknown</text>\n";
        }
        if (i > 0) {
            const Json& sl = slots[i - 1];
            // A null total from Summarize shows as a question mark, apart from a real 0.
            auto field = [&](const char* k) {
                return sl.contains(k) && sl[k].is_number() ? std::to_string(sl[k].get<long long>())
                                                           : std::string("?");
            };
            o << "<text x=\"" << rx + 60 << "\" y=\"" << y + 34
              << "\" font-size=\"11\" fill=\"#444\">kills " << field("kills") << ", deaths "
              << field("deaths") << " in " << field("matches") << " matches</text>\n";
        }
    }
    // The loop has left y just below the player's bar, where this note goes.
    if (slots.empty())
        o << "<text x=\"" << rx << "\" y=\"" << y + 14
          << "\" font-size=\"12\" fill=\"#666\">no opponent slots in the reports</text>\n";
    const Json& combat = s.value("combat", Json::object());
    auto total = [&](const char* k) {
        const Json& t = combat.value(k, Json::object());
        // The known count decides, because the total is also 0 when no match reported the field.
        return t.value("known", 0) > 0 ? std::to_string(t.value("total", 0LL)) : std::string("?");
    };
    // The average is indexed directly only after the check found a number there; indexing a
    // constant JSON object with a missing key is not allowed.
    o << "<text x=\"20\" y=\"" << H - 16 << "\" font-size=\"12\">balls " << total("balls")
      << ", hits " << total("hits") << ", blocks " << total("blocks") << ", deaths "
      << total("deaths") << "; coins per match "
      << (s.value("coins", Json::object()).value("perMatch", Json()).is_number()
              ? Fmt(s["coins"]["perMatch"].get<double>(), 2)
              : std::string("?"))
      << "</text>\n</svg>\n";
    return o.str();
}

}  // namespace app
