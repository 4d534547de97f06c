#include "engine/app/ReportSummary.h"

#include "engine/app/Benchmark.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace engine {
namespace {

using Json = nlohmann::ordered_json;

const Json* Member(const Json& j, const char* key) {
    if (!j.is_object()) return nullptr;
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

std::string Number(const Json* j, int decimals) {
    if (!j || !j->is_number()) return "-";
    char buf[64];
    if (j->is_number_unsigned()) {
        std::snprintf(buf, sizeof buf, "%llu", j->get<unsigned long long>());
    } else if (j->is_number_integer()) {
        std::snprintf(buf, sizeof buf, "%lld", j->get<long long>());
    } else {
        std::snprintf(buf, sizeof buf, "%.*f", decimals, j->get<double>());
    }
    return buf;
}

std::string String(const Json* j) {
    if (!j) return "-";
    if (j->is_string()) return j->get<std::string>();
    return j->dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string Position(const Json* j) {
    if (!j || !j->is_array() || j->size() != 3) return "-";
    for (const Json& c : *j)
        if (!c.is_number()) return "-";
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.1f, %.1f, %.1f)", (*j)[0].get<double>(),
                  (*j)[1].get<double>(), (*j)[2].get<double>());
    return buf;
}

bool IsPlayer(const Json& fighter) {
    const Json* p = Member(fighter, "player");
    return p && p->is_boolean() && p->get<bool>();
}

void Line(std::string& out, const char* label, const std::string& text) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "  %-10s ", label);
    out += buf;
    out += text;
    out += '\n';
}

// "won" or "lost", the header on one line and the money won; or that the level has not ended.
std::string EndLine(const Json& match) {
    const Json* screen = Member(match, "endScreen");
    const Json* shown = screen ? Member(*screen, "shown") : nullptr;
    const Json* victory = screen ? Member(*screen, "victory") : nullptr;
    if (!shown || !shown->is_boolean() || !shown->get<bool>() || !victory || !victory->is_boolean())
        return "not reached";
    std::string header = String(Member(*screen, "header"));
    for (char& c : header)
        if (c == '\n') c = ' ';
    std::string text = victory->get<bool>() ? "won: \"" : "lost: \"";
    text += header;
    text += "\", ";
    text += Number(Member(match, "moneyWon"), 0);
    text += " coins won";
    return text;
}

}  // namespace

std::string SummarizeReport(const Json& r) {
    std::string out;
    out += "Ball Arena: " + String(Member(r, "runner")) + " run of " + String(Member(r, "scene")) +
           ", seed " + Number(Member(r, "seed"), 0) + "\n";
    Line(out, "played",
         Number(Member(r, "gameSeconds"), 1) + " game seconds in " +
             Number(Member(r, "frames"), 0) + " frames (" + Number(Member(r, "wallSeconds"), 2) +
             " s on the clock)");

    if (const Json* frames = Member(r, "frameTimes")) out += FormatFrameFigures(*frames);

    const Json* match = Member(r, "match");
    if (!match) {
        Line(out, "match", "- (no match in this scene's report)");
    } else {
        const Json* isStart = Member(*match, "isStart");
        std::string state = !isStart || !isStart->is_boolean() ? "-"
                            : isStart->get<bool>()             ? "started (isStart true)"
                                                               : "not started (isStart false)";
        if (const Json* clock = Member(*match, "clock"))
            state += ", clock " + Number(clock, 1) + " s";
        Line(out, "match", state);

        const Json* roster = Member(*match, "roster");
        const Json* player = nullptr;
        if (roster && roster->is_array()) {
            int alive = 0;
            for (const Json& f : *roster) {
                const Json* hp = Member(f, "hp");
                if (!hp || !hp->is_number() || hp->get<double>() > 0) ++alive;
                if (!player && IsPlayer(f)) player = &f;
            }
            Line(out, "fighters",
                 std::to_string(alive) + " alive of " + std::to_string(roster->size()) +
                     " in the roster");
        } else {
            Line(out, "fighters", "-");
        }
        // How the match ended, when the game says: {"reached": bool, "how": text, "atClock": s}.
        if (const Json* end = Member(*match, "end")) {
            const Json* reached = Member(*end, "reached");
            std::string text = !reached || !reached->is_boolean() ? "-"
                               : reached->get<bool>()             ? "reached: "
                                                                  : "not reached: ";
            if (text != "-") {
                text += String(Member(*end, "how"));
                const Json* at = Member(*end, "atClock");
                if (at && at->is_number()) text += " at clock " + Number(at, 1) + " s";
            }
            Line(out, "ending", text);
        }
        if (player) {
            // Appended piece by piece: "literal" + std::string trips g++ 12's false -Wrestrict at
            // -O3.
            std::string text = "\"";
            text += String(Member(*player, "nickname"));
            text += "\", ";
            text += Number(Member(*player, "hp"), 0);
            text += " hp at ";
            text += Position(Member(*player, "position"));
            Line(out, "player", text);
        } else {
            Line(out, "player", "not in the roster (not spawned, or out)");
        }
        if (const Json* fight = Member(*match, "combat")) {
            const Json* straight = Member(*fight, "thrownStraight");
            const Json* aimed = Member(*fight, "thrownAimed");
            const bool counted = straight && straight->is_number() && aimed && aimed->is_number();
            const std::string flew =
                counted ? std::to_string(straight->get<long long>() + aimed->get<long long>()) : "-";
            Line(out, "balls",
                 flew + " flew (" + Number(straight, 0) + " straight, " + Number(aimed, 0) +
                     " aimed), " + Number(Member(*fight, "hits"), 0) + " hit, " +
                     Number(Member(*fight, "blocks"), 0) + " blocked");
            const Json* deaths = Member(*fight, "deaths");
            std::string who;
            if (deaths && deaths->is_array()) {
                for (const Json& d : *deaths) {
                    if (!who.empty()) who += "; ";
                    who += String(Member(d, "role"));
                    who += " #";
                    who += Number(Member(d, "fighter"), 0);
                    const Json* killer = Member(d, "killer");
                    if (killer && killer->is_number()) {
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
        const Json* base = Member(*match, "Base");
        Line(out, "money",
             Number(Member(*match, "coins"), 0) + " coins this match, " +
                 Number(base ? Member(*base, "money") : nullptr, 0) + " saved");
        Line(out, "end", EndLine(*match));
        if (const Json* calls = Member(*match, "analytics"); calls && calls->is_array())
            Line(out, "analytics", std::to_string(calls->size()) + " calls recorded");
    }

    if (const Json* bot = Member(r, "autopilot")) {
        Line(out, "autopilot",
             Number(Member(*bot, "startTaps"), 0) + " start taps, " +
                 Number(Member(*bot, "waypointsReached"), 0) + " waypoints reached, " +
                 Number(Member(*bot, "stuckTurns"), 0) + " turns away when stuck" +
                 (Member(*bot, "approaches")
                      ? ", " + Number(Member(*bot, "approaches"), 0) + " runs at an opponent"
                      : std::string()));
    }
    if (const Json* script = Member(r, "inputScript")) {
        Line(out, "script",
             Number(Member(*script, "fired"), 0) + " of " + Number(Member(*script, "lines"), 0) +
                 " lines fired, " + Number(Member(*script, "failed"), 0) + " failed");
    }
    return out;
}

bool SummarizeReportFile(const std::string& path, std::string& summary, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read the report " + path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    Json report = Json::parse(text.str(), nullptr, false);
    if (report.is_discarded() || !report.is_object()) {
        if (error) *error = path + " is not a JSON report (an object)";
        return false;
    }
    summary = SummarizeReport(report);
    return true;
}

}  // namespace engine
