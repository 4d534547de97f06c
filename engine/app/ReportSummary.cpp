/*
 * Turns a run's JSON report into a few labelled lines of plain text. SummarizeReportFile reads and
 * parses the file, checks that it looks like a run's report and hands the root to SummarizeReport,
 * which looks up one part after another and appends its lines in a fixed order. Small readers turn
 * single values into text and give a dash for what is absent, so a report with parts left out
 * still gives a summary. Longer lines are put together by their own helpers, and nothing is kept
 * between calls.
 */
#include "engine/app/ReportSummary.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <algorithm>
#include <vector>

#include "engine/app/Benchmark.h"
#include "engine/app/TextFile.h"
#include "engine/json/JsonNode.h"

namespace engine {
namespace {

using Json = JsonValue;

// A value shown in a line: long or deep values are cut, never walked whole.
constexpr std::size_t kMaxShown = 60;

// An absent member is an absent value (Exists() false), which every reader below prints as "-".
Json Member(const Json& j, const char* key) { return j.Find(key); }

// Integer tokens print whole and ignore `decimals`: asked for one decimal, 12 gives "12" while
// 12.34 gives "12.3". Unsigned is tried first so that large seeds keep every digit, then signed
// for negative values; what fits neither falls through to double. A value that is not a number
// gives "-".
std::string Number(const Json& j, int decimals) {
    if (!j.Exists() || !j.IsNumber()) return "-";
    // The widest double has 309 digits before the point, so 400 leaves room for the sign and the
    // at most three decimals asked for in this file.
    char buf[400];
    unsigned long long u = 0;
    long long i = 0;
    double d = 0;
    if (j.IsIntegerToken() && j.ReadNumber(u) == NumberFit::Ok) {
        std::snprintf(buf, sizeof buf, "%llu", u);
    } else if (j.IsIntegerToken() && j.ReadNumber(i) == NumberFit::Ok) {
        std::snprintf(buf, sizeof buf, "%lld", i);
    } else if (j.ReadNumber(d) == NumberFit::Ok) {
        std::snprintf(buf, sizeof buf, "%.*f", decimals, d);
    } else {
        return "-";
    }
    return buf;
}

// A string comes back in full and without quotes. Another kind of value is described instead, with
// kMaxShown as the limit, so a wrong type still shows what was there.
std::string String(const Json& j) {
    if (!j.Exists()) return "-";
    if (j.IsString()) return j.GetString();
    return j.Describe(kMaxShown);
}

// All or nothing: an array of exactly three readable numbers, or a dash. [1, 2.5, -3] gives "(1.0,
// 2.5, -3.0)".
std::string Position(const Json& j) {
    if (!j.Exists() || !j.IsArray() || j.Size() != 3) return "-";
    double c[3];
    for (std::size_t i = 0; i < 3; ++i)
        if (j[i].ReadNumber(c[i]) != NumberFit::Ok) return "-";
    // Room for the widest double: %.1f of 1e308 is over 300 characters.
    char buf[1024];
    // Each number takes at most 312 characters (sign, 309 digits, point, one decimal); three of
    // them with six of punctuation and the terminator make 943.
    std::snprintf(buf, sizeof buf, "(%.1f, %.1f, %.1f)", c[0], c[1], c[2]);
    return buf;
}

bool IsPlayer(const Json& fighter) {
    const Json p = Member(fighter, "player");
    return p.IsBool() && p.GetBool();
}

// Two spaces, the label padded to ten and one more space put the text at the same column on each
// line, as long as labels stay within ten characters. Only the label goes through the fixed
// buffer; the text is appended apart from it and may have any length.
void Line(std::string& out, const char* label, const std::string& text) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "  %-10s ", label);
    out += buf;
    out += text;
    out += '\n';
}

// "won" or "lost", the header on one line and the money won; or that the level has not ended.
std::string EndLine(const Json& match) {
    // The lookups below are chained without checks between them, relying on a lookup in an absent
    // value giving an absent value again.
    const Json screen = Member(match, "endScreen");
    const Json shown = Member(screen, "shown");
    const Json victory = Member(screen, "victory");
    // A screen that is missing, not shown, or without a true-or-false victory counts as a level
    // that has not ended.
    if (!shown.IsBool() || !shown.GetBool() || !victory.IsBool()) return "not reached";
    std::string header = String(Member(screen, "header"));
    // The header may span several lines on screen; here "YOU\nWIN" becomes "YOU WIN", since a line
    // break would split the summary's line.
    for (char& c : header)
        if (c == '\n') c = ' ';
    std::string text = victory.GetBool() ? "won: \"" : "lost: \"";
    text += header;
    text += "\", ";
    text += Number(Member(match, "moneyWon"), 0);
    text += " coins won";
    return text;
}

// Where the start went: the time to the first frame, each phase's share on the main thread (and
// what of it ran alongside on another), and the memory then.
std::string StartLine(const Json& startup) {
    // The table's order is the order printed. Each key is looked up twice, in the start's own
    // figures and in "ahead", so both must use the same names.
    static const struct {
        const char* key;
        const char* label;
    } kPhases[] = {{"storeSeconds", "store"},     {"sceneSeconds", "scene"},
                   {"videoSeconds", "video"},     {"windowSeconds", "window"},
                   {"shadersSeconds", "shaders"}, {"uploadsSeconds", "uploads"},
                   {"uiSeconds", "ui"},           {"firstFrameSeconds", "first frame"}};
    std::string text = Number(Member(startup, "toFirstFrameSeconds"), 3);
    text += " s to the first frame:";
    const Json ahead = Member(startup, "ahead");
    bool first = true;
    for (const auto& p : kPhases) {
        text += first ? " " : ", ";
        first = false;
        text += p.label;
        text += ' ';
        text += Number(Member(startup, p.key), 3);
        // The bracket appears only for a phase that has a number in "ahead": 0.12 with 0.3 ahead
        // gives "store 0.120 (0.300 alongside)". A phase missing from the main figures still
        // prints, with a dash.
        if (const Json a = Member(ahead, p.key); a.IsNumber()) {
            text += " (";
            text += Number(a, 3);
            text += " alongside)";
        }
    }
    text += "; ";
    text += Number(Member(startup, "residentMBAtFirstFrame"), 1);
    text += " MB resident (peak ";
    text += Number(Member(startup, "peakMBAtFirstFrame"), 1);
    text += ")";
    return text;
}

// What each phase of the start added to the memory at the first frame, largest first.
std::string StartMemoryLine(const Json& growth) {
    static const struct {
        const char* key;
        const char* label;
    } kParts[] = {{"beforeStart", "before the start"},
                  {"store", "store"},
                  {"scene", "scene"},
                  {"video", "video"},
                  {"window", "window"},
                  {"shaders", "shaders"},
                  {"uploads", "uploads"},
                  {"ui", "ui"},
                  {"firstFrame", "first frame"}};
    // Unlike the phases of the start line, a phase without a readable number is dropped here, as
    // it has no place in an order by size. The labels are string literals, so keeping bare
    // pointers to them is enough.
    std::vector<std::pair<double, const char*>> parts;
    for (const auto& p : kParts)
        if (double mb = 0; Member(growth, p.key).ReadNumber(mb) == NumberFit::Ok)
            parts.emplace_back(mb, p.label);
    // Stable, so equal figures stay in the table's order: store 5, scene 12 and ui 5 give "scene
    // 12.0, store 5.0, ui 5.0".
    std::stable_sort(parts.begin(), parts.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::string text;
    char figure[400];  // %.1f of the widest double
    for (const auto& [mb, label] : parts) {
        if (!text.empty()) text += ", ";
        std::snprintf(figure, sizeof figure, "%.1f", mb);
        text += label;
        text += ' ';
        text += figure;
    }
    // With no readable figure at all, a dash stands in for the list.
    return "at the first frame, by phase: " + (text.empty() ? "-" : text) + " MB";
}

}  // namespace

// The heading and the "played" line are written for every report, with dashes for missing values.
// The other parts depend on what the report holds: most leave no line when absent, while a missing
// match is said outright, because a scene may have none.
std::string SummarizeReport(const Json& r) {
    std::string out;
    out += "Ball Arena: " + String(Member(r, "runner")) + " run of " + String(Member(r, "scene")) +
           ", seed " + Number(Member(r, "seed"), 0) + "\n";
    Line(out, "played",
         Number(Member(r, "gameSeconds"), 1) + " game seconds in " +
             Number(Member(r, "frames"), 0) + " frames (" + Number(Member(r, "wallSeconds"), 2) +
             " s on the clock)");
    if (const Json startup = Member(r, "startup"); startup.IsObject())
        Line(out, "start", StartLine(startup));
    if (const Json growth = Member(Member(r, "startup"), "residentGrowthMB"); growth.IsObject())
        Line(out, "memory", StartMemoryLine(growth));
    // The figures do not go through Line: the returned text is appended as it is, so it has to
    // bring its own label and line ends. It takes nlohmann's type, hence the value built from the
    // wrapped one.
    if (const Json frames = Member(r, "frameTimes"); frames.IsObject())
        out += FormatFrameFigures(nlohmann::ordered_json(JsonAccess::Get(frames)));

    const Json match = Member(r, "match");
    if (!match.Exists()) {
        Line(out, "match", "- (no match in this scene's report)");
    } else {
        const Json isStart = Member(match, "isStart");
        // Three outcomes, so that an absent or non-boolean flag is not mistaken for a match that
        // has not started.
        std::string state = !isStart.Exists() || !isStart.IsBool() ? "-"
                            : isStart.GetBool()           ? "started (isStart true)"
                                                           : "not started (isStart false)";
        if (const Json clock = Member(match, "clock"); clock.Exists())
            state += ", clock " + Number(clock, 1) + " s";
        Line(out, "match", state);

        const Json roster = Member(match, "roster");
        // Stays absent until the loop below finds the player's entry; that absence later selects
        // the "not in the roster" line.
        Json player;
        if (roster.IsArray()) {
            int alive = 0;
            for (std::size_t i = 0; i < roster.Size(); ++i) {
                const Json f = roster[i];
                const Json hp = Member(f, "hp");
                double hpValue = 0;
                // Only a readable hp of zero or less takes a fighter out of the count. Entries
                // with hp 100, hp 0 and no hp give "2 alive of 3".
                if (!hp.Exists() || hp.ReadNumber(hpValue) != NumberFit::Ok || hpValue > 0) ++alive;
                // The first entry marked as the player is kept and later ones are ignored.
                if (!player.Exists() && IsPlayer(f)) player = f;
            }
            Line(out, "fighters",
                 std::to_string(alive) + " alive of " + std::to_string(roster.Size()) +
                     " in the roster");
        } else {
            Line(out, "fighters", "-");
        }
        // How the match ended, when the game says: {"reached": bool, "how": text, "atClock": s}.
        if (const Json end = Member(match, "end"); end.Exists()) {
            // The dash doubles as a marker: when "reached" is not a boolean, the text stays "-"
            // and the details are skipped. Otherwise a true flag, the text "time up" and clock 90
            // give "reached: time up at clock 90 s".
            const Json reached = Member(end, "reached");
            std::string text = !reached.IsBool() ? "-"
                               : reached.GetBool() ? "reached: "
                                                   : "not reached: ";
            if (text != "-") {
                text += String(Member(end, "how"));
                const Json at = Member(end, "atClock");
                if (at.IsNumber()) text += " at clock " + Number(at, 1) + " s";
            }
            Line(out, "ending", text);
        }
        if (player.Exists()) {
            // Appended piece by piece: "literal" + std::string trips g++ 12's false -Wrestrict at
            // -O3.
            std::string text = "\"";
            text += String(Member(player, "nickname"));
            text += "\", ";
            text += Number(Member(player, "hp"), 0);
            text += " hp at ";
            text += Position(Member(player, "position"));
            Line(out, "player", text);
        } else {
            Line(out, "player", "not in the roster (not spawned, or out)");
        }
        if (const Json fight = Member(match, "combat"); fight.Exists()) {
            const Json straight = Member(fight, "thrownStraight");
            const Json aimed = Member(fight, "thrownAimed");
            long long s = 0, a = 0;
            // The total needs both counts; with one unreadable it is a dash rather than a partial
            // sum. 3 straight and 4 aimed give "7 flew (3 straight, 4 aimed)".
            const bool counted = straight.IsNumber() && aimed.IsNumber() &&
                                 straight.ReadNumber(s) == NumberFit::Ok &&
                                 aimed.ReadNumber(a) == NumberFit::Ok;
            const std::string flew = counted ? std::to_string(s + a) : "-";
            Line(out, "balls",
                 flew + " flew (" + Number(straight, 0) + " straight, " + Number(aimed, 0) +
                     " aimed), " + Number(Member(fight, "hits"), 0) + " hit, " +
                     Number(Member(fight, "blocks"), 0) + " blocked");
            const Json deaths = Member(fight, "deaths");
            // Collects the deaths in the report's order, separated by semicolons, such as "bot #3
            // by #1 at 12.5 s". If it is still empty after the loop, the line says "nobody".
            std::string who;
            if (deaths.IsArray()) {
                for (std::size_t i = 0; i < deaths.Size(); ++i) {
                    const Json d = deaths[i];
                    if (!who.empty()) who += "; ";
                    who += String(Member(d, "role"));
                    who += " #";
                    who += Number(Member(d, "fighter"), 0);
                    const Json killer = Member(d, "killer");
                    // A killer that is not a number means the thrower could not be named, so the
                    // entry says so instead of printing "by #-".
                    if (killer.IsNumber()) {
                        who += " by #";
                        who += Number(killer, 0);
                    } else {
                        who += " (thrower gone)";
                    }
                    who += " at ";
                    who += Number(Member(d, "time"), 1);
                    who += " s";
                }
            }
            Line(out, "died", who.empty() ? std::string("nobody") : who);
        }
        // The breakable props, when the scene has any: {"intact": n, "broken": n, "list": [...]}.
        if (const Json props = Member(match, "props"); props.Exists()) {
            std::string text = Number(Member(props, "intact"), 0);
            text += " intact, ";
            text += Number(Member(props, "broken"), 0);
            text += " broken";
            const Json list = Member(props, "list");
            if (list.IsArray()) {
                // Both sums come from the list, unlike the intact and broken counts, which are the
                // report's own figures. An entry adds to the coins only when its value reads as a
                // whole number; entries with 5, 10 and none add up to 15. Without a list the
                // bracket is left out.
                long long byPlayer = 0, coins = 0;
                for (std::size_t i = 0; i < list.Size(); ++i) {
                    const Json p = list[i];
                    if (String(Member(p, "role")) == "player") ++byPlayer;
                    long long c = 0;
                    if (const Json n = Member(p, "coins"); n.IsNumber() && n.ReadNumber(c) == NumberFit::Ok)
                        coins += c;
                }
                text += " (";
                text += std::to_string(byPlayer);
                text += " by the player, ";
                text += std::to_string(coins);
                text += " coins)";
            }
            Line(out, "props", text);
        }
        // May be absent, in which case the saved money prints as a dash while the match's coins
        // still show.
        const Json base = Member(match, "Base");
        Line(out, "money",
             Number(Member(match, "coins"), 0) + " coins this match, " +
                 Number(Member(base, "money"), 0) + " saved");
        Line(out, "end", EndLine(match));
        if (const Json calls = Member(match, "analytics"); calls.IsArray())
            Line(out, "analytics", std::to_string(calls.Size()) + " calls recorded");
    }

    // The count of runs at an opponent is added only when the report has it, so its absence leaves
    // no trailing dash, unlike the three counts before it.
    if (const Json bot = Member(r, "autopilot"); bot.Exists()) {
        Line(out, "autopilot",
             Number(Member(bot, "startTaps"), 0) + " start taps, " +
                 Number(Member(bot, "waypointsReached"), 0) + " waypoints reached, " +
                 Number(Member(bot, "stuckTurns"), 0) + " turns away when stuck" +
                 (Member(bot, "approaches").Exists()
                      ? ", " + Number(Member(bot, "approaches"), 0) + " runs at an opponent"
                      : std::string()));
    }
    if (const Json script = Member(r, "inputScript"); script.Exists()) {
        Line(out, "script",
             Number(Member(script, "fired"), 0) + " of " + Number(Member(script, "lines"), 0) +
                 " lines fired, " + Number(Member(script, "failed"), 0) + " failed");
    }
    return out;
}

// `summary` is written only on Ok; on the other results it keeps what the caller had. `error` may
// be null. A file that cannot be read gives Unreadable, while one that reads but does not parse,
// or holds something other than a report, gives NotAReport.
SummaryResult SummarizeReportFile(const std::string& path, std::string& summary,
                                  std::string* error) {
    std::string text;
    std::string reason;
    if (!ReadWholeFile(path, text, &reason)) {
        if (error) *error = "cannot read the report " + path + ": " + reason;
        return SummaryResult::Unreadable;
    }
    JsonDocument report;
    std::string why;
    if (!JsonDocument::Parse(text, report, &why)) {
        if (error) *error = path + " is not a JSON report (" + why + ")";
        return SummaryResult::NotAReport;
    }
    if (!report.Root().IsObject()) {
        if (error) *error = path + " is not a JSON report (an object)";
        return SummaryResult::NotAReport;
    }
    // Any JSON object would summarise as a row of dashes; a report names its run.
    const Json root = report.Root();
    const Json scene = Member(root, "scene");
    const Json frames = Member(root, "frames");
    const Json runner = Member(root, "runner");
    std::uint64_t frameCount = 0;
    // Scene and runner must be strings, and frames an integer token that fits an unsigned 64-bit
    // count, so 12.5 or "12" is refused. The count read here serves only this check; the summary
    // reads the member again.
    if (!scene.IsString() || !frames.IsIntegerToken() ||
        frames.ReadNumber(frameCount, WholeFloats::Refuse) != NumberFit::Ok ||
        !runner.IsString()) {
        if (error)
            *error = path + " is not a ballarena report (it has no scene, frames and runner)";
        return SummaryResult::NotAReport;
    }
    summary = SummarizeReport(root);
    return SummaryResult::Ok;
}

}  // namespace engine
