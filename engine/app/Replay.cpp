/*
 * Records a run's input as text, reads it back and plays it again. Recorder writes the header,
 * then a line per frame and the events caught between EventsBegin and EventsEnd. LoadRecording
 * turns such a file into a Recording through ParseRecording, with frameEnd telling which events
 * belong to which frame. ReplayRunner then drives the app with the recorded frame lengths, while
 * its ReplayFeed passes each frame's events to Input and WindowEvents ahead of the app's own input
 * hook. Writer and parser share the name tables and the line format, so they must change together.
 */
#include "engine/app/Replay.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "engine/app/App.h"
#include "engine/app/TextFile.h"
#include "engine/data/Assets.h"
#include "engine/render/Screen.h"

namespace engine {
namespace {

constexpr std::string_view kMagic = "ballarena-replay";

// In these tables a name's position is the enum value it stands for, and the names themselves are
// written to files. Reordering or renaming them changes what existing recordings mean.
constexpr std::array<std::string_view, 3> kMouseButtons = {"Left", "Right", "Middle"};
constexpr std::array<std::string_view, 5> kPhases = {"Began", "Moved", "Stationary", "Ended",
                                                     "Canceled"};
constexpr std::array<std::string_view, 8> kWindowKinds = {
    "shown", "hidden", "minimized", "restored", "focus-gained", "focus-lost", "resized", "close"};
// A MouseButton added without a name stops the build here instead of being written as "?".
static_assert(kMouseButtons.size() == static_cast<std::size_t>(MouseButton::Count));

// Gives the enum value for a name, or -1 for an unknown one, which the parser turns into an error.
template <std::size_t N>
int IndexOf(const std::array<std::string_view, N>& names, std::string_view name) {
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == name) return static_cast<int>(i);
    return -1;
}

// A value outside the table becomes "?", a name the parser refuses, so it cannot come back as some
// other event.
template <std::size_t N>
std::string_view NameAt(const std::array<std::string_view, N>& names, int i) {
    return i >= 0 && static_cast<std::size_t>(i) < N ? names[i] : std::string_view("?");
}

// to_chars without a precision writes the shortest text that reads back as exactly the same float:
// 0.1f becomes "0.1". Frame lengths and positions therefore survive the trip through the file bit
// for bit.
void AppendFloat(std::string& out, float v) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, ec == std::errc() ? end : buf);
}

void AppendInt(std::string& out, std::int64_t v) {
    // The longest 64-bit value has 20 characters with its sign, so to_chars has room enough.
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, ec == std::errc() ? end : buf);
}

// Quoted as a JSON string: any byte sequence reads back the same, on one line.
void AppendQuoted(std::string& out, std::string_view text) {
    out += nlohmann::json(std::string(text))
               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The words of one line; a quoted word (JSON string) may hold blanks.
struct Words {
    std::vector<std::string_view> items;
    // Cuts the line into views, so the line must outlive items. A quoted word keeps its quotes and
    // escapes, which ReadQuoted needs. False means an unclosed quote; an empty line gives true and
    // no items.
    bool Split(std::string_view line) {
        items.clear();
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
            if (i >= line.size()) break;
            std::size_t start = i;
            if (line[i] == '"') {
                ++i;
                while (i < line.size() && line[i] != '"') i += line[i] == '\\' ? 2 : 1;
                // After a backslash the loop above skips two characters, so \" does not end the
                // word. That can carry i one past the end, which is why this tests >= and not ==.
                if (i >= line.size()) return false;
                ++i;
            } else {
                while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
            }
            items.push_back(line.substr(start, i - start));
        }
        return true;
    }
};

// Takes the whole word or nothing: "0.5x" fails, and so do "inf" and "nan", which from_chars would
// accept. Files therefore bring only finite numbers into a replay.
bool ReadFloat(std::string_view s, float& out) {
    if (s.empty() || s[0] == '+') return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size() && std::isfinite(out);
}

bool ReadInt(std::string_view s, std::int64_t& out) {
    if (s.empty() || s[0] == '+') return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

// Only the exact words 0 and 1 count, and out is left alone on anything else.
bool ReadFlag(std::string_view s, bool& out) {
    if (s != "0" && s != "1") return false;
    out = s == "1";
    return true;
}

bool ReadQuoted(std::string_view s, std::string& out) {
    if (s.size() < 2 || s.front() != '"') return false;
    // The last argument turns exceptions off, so broken JSON comes back as a discarded value,
    // tested on the next line.
    nlohmann::json j = nlohmann::json::parse(s, nullptr, false);
    if (j.is_discarded() || !j.is_string()) return false;
    out = j.get<std::string>();
    return true;
}

}  // namespace

// Gives one event as one line, without the line end. The event part of ParseRecording reads the
// same words in the same order.
std::string FormatReplayEvent(const ReplayEvent& e) {
    std::string s;
    if (e.isWindow) {
        s = "window ";
        s += NameAt(kWindowKinds, static_cast<int>(e.window.kind));
        s += ' ';
        // The size is written for every kind of window event, not just for a resize, because the
        // parser always expects three values after "window".
        AppendInt(s, e.window.width);
        s += ' ';
        AppendInt(s, e.window.height);
        return s;
    }
    const Injection& j = e.input;
    // Puts a blank before each number, so the text ahead of it must not end in one: "mouse-move"
    // becomes "mouse-move 12.5 40".
    auto point = [&s](Vector2 v) {
        s += ' ';
        AppendFloat(s, v.x);
        s += ' ';
        AppendFloat(s, v.y);
    };
    switch (j.kind) {
        case InjectionKind::KeyDown:
        case InjectionKind::KeyUp:
            s = j.kind == InjectionKind::KeyDown ? "key-down " : "key-up ";
            s += KeyName(static_cast<Key>(j.code));
            break;
        case InjectionKind::MouseButton:
            s = "mouse-button ";
            s += NameAt(kMouseButtons, j.code);
            s += j.down ? " 1" : " 0";
            break;
        case InjectionKind::MousePosition:
            s = "mouse-move";
            point(j.value);
            break;
        case InjectionKind::MouseScroll:
            s = "mouse-scroll";
            point(j.value);
            break;
        case InjectionKind::MousePresent:
            s = j.down ? "mouse-present 1" : "mouse-present 0";
            break;
        case InjectionKind::Touch:
            // Finger 3 touching down at (100, 200.5) becomes "touch 3 100 200.5 Began".
            s = "touch ";
            AppendInt(s, j.fingerId);
            point(j.value);
            s += ' ';
            s += NameAt(kPhases, j.sub);
            break;
        case InjectionKind::GamepadConnected:
            s = "pad-connected ";
            AppendInt(s, j.code);
            s += j.down ? " 1" : " 0";
            break;
        case InjectionKind::GamepadButton:
            s = "pad-button ";
            // For pad events code is the slot; the button itself is in sub.
            AppendInt(s, j.code);
            s += ' ';
            s += GamepadButtonName(static_cast<GamepadButton>(j.sub));
            s += j.down ? " 1" : " 0";
            break;
        case InjectionKind::GamepadStick:
            s = "pad-stick ";
            AppendInt(s, j.code);
            point(j.value);
            break;
        case InjectionKind::Text:
            s = "text ";
            // The text comes from the event's own string, not from the injection, whose text
            // OnInjection has emptied.
            AppendQuoted(s, e.text);
            break;
        case InjectionKind::ReleaseAll:
            s = "release-all";
            break;
    }
    return s;
}

namespace {

// Writes all that must stand before the first frame. The parser takes the lines after the first in
// any order and insists only on seed and scene.
std::string FormatHeader(const Recording& r) {
    std::string s(kMagic);
    s += ' ';
    AppendInt(s, kReplayVersion);
    s += "\nseed ";
    // Not AppendInt, which takes a signed value: the parser reads the seed as an unsigned 64-bit
    // number, whose upper half would not fit.
    s += std::to_string(r.seed);
    s += "\nscene ";
    AppendQuoted(s, r.scene);
    s += r.autopilot ? "\nautopilot 1" : "\nautopilot 0";
    s += "\nframe-time ";
    AppendFloat(s, r.frameTime);
    s += "\nscreen ";
    AppendInt(s, r.screenWidth);
    s += ' ';
    AppendInt(s, r.screenHeight);
    s += ' ';
    AppendFloat(s, r.pixelScale);
    s += '\n';
    for (const std::string& line : r.script) {
        s += "script ";
        AppendQuoted(s, line);
        s += '\n';
    }
    return s;
}

}  // namespace

// Gives a whole recording in the format Recorder writes piece by piece. The event index runs on
// across the frames, so each event is written once, under its own frame.
std::string FormatRecording(const Recording& r) {
    std::string s = FormatHeader(r);
    std::size_t e = 0;
    for (std::size_t f = 0; f < r.Frames(); ++f) {
        s += "frame ";
        AppendFloat(s, r.deltas[f]);
        s += '\n';
        for (; e < r.frameEnd[f]; ++e) {
            s += FormatReplayEvent(r.events[e]);
            s += '\n';
        }
    }
    s += "end " + std::to_string(r.Frames()) + "\n";
    return s;
}

// Reads the text in one pass: the version line, the header, the frames with their events, the end
// line. On false, out may hold what was read so far, so use it only after true.
bool ParseRecording(std::string_view text, Recording& out, std::string* error) {
    out = Recording{};
    std::size_t lineNo = 0;
    // Captures lineNo by reference, so the message names the line being read at the time of the
    // call. It returns false so that callers can write "return fail(...)".
    auto fail = [&](const std::string& why) {
        if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    bool haveSeed = false, haveScene = false, ended = false;
    Words w;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        const bool lastHasNewline = nl != std::string_view::npos;
        std::string_view line = text.substr(pos, (lastHasNewline ? nl : text.size()) - pos);
        pos = lastHasNewline ? nl + 1 : text.size();
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        if (lineNo == 1) {
            if (!w.Split(line) || w.items.size() != 2 || w.items[0] != kMagic)
                return fail("not a replay file (the first line is not '" + std::string(kMagic) +
                            " VERSION')");
            std::int64_t v = 0;
            if (!ReadInt(w.items[1], v))
                return fail("'" + std::string(w.items[1]) + "' is not a version number");
            // Checked before any other line is read, so a file of another version gets this
            // message and not a complaint about some line it has.
            if (v != kReplayVersion)
                return fail("the file is of replay version " + std::to_string(v) +
                            ", this build reads version " + std::to_string(kReplayVersion));
            continue;
        }
        // Even an empty line after the end line is refused.
        if (ended) return fail("nothing may follow the end line");
        if (!w.Split(line)) return fail("an unclosed quote");
        if (w.items.empty()) return fail("an empty line");
        const std::string_view word = w.items[0];
        // A cut-off line may still read as a line ("frame 0.01" of "frame 0.0166"); only the end
        // line, whose count is checked, may go without its line end.
        if (!lastHasNewline && word != "end")
            return fail("the line is cut off (no line end): the file is truncated");
        const std::size_t n = w.items.size() - 1;
        // Returns an empty string when the number of values is right. The first word is not
        // counted, so "frame 0.5" has n = 1.
        auto args = [&](std::size_t want) {
            return n == want
                       ? std::string()
                       : "'" + std::string(word) + "' takes " + std::to_string(want) + " value" +
                             (want == 1 ? "" : "s") + ", found " + std::to_string(n);
        };
        auto bad = [&](std::size_t i, const char* what) {
            return fail("'" + std::string(w.items[i]) + "' is not " + what);
        };
        // The first frame line closes the header; after it header words are errors, and before it
        // events are.
        const bool inFrames = !out.deltas.empty();

        // ---- header ----
        if (word == "seed" || word == "scene" || word == "autopilot" || word == "frame-time" ||
            word == "screen" || word == "script") {
            if (inFrames) return fail("'" + std::string(word) + "' after the first frame");
            const std::size_t want = word == "screen" ? 3 : 1;
            if (std::string why = args(want); !why.empty()) return fail(why);
            if (word == "seed") {
                std::uint64_t u = 0;
                auto s = w.items[1];
                auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), u);
                // from_chars takes no sign for an unsigned type, so "-1" and "+1" both fail.
                // Looking at s[0] is fine because Split makes no empty words.
                if (ec != std::errc() || end != s.data() + s.size() || s[0] == '-')
                    return bad(1, "a seed (a whole number >= 0)");
                out.seed = u;
                haveSeed = true;
            } else if (word == "scene") {
                if (!ReadQuoted(w.items[1], out.scene) || out.scene.empty())
                    return bad(1, "a quoted scene name");
                // Only a file of the scene folder: never a path out of it.
                if (!Assets::IsPlainName(out.scene))
                    return bad(1, "a scene name (a file of assets/scenes/ without .json)");
                haveScene = true;
            } else if (word == "autopilot") {
                if (!ReadFlag(w.items[1], out.autopilot)) return bad(1, "0 or 1");
            } else if (word == "frame-time") {
                if (!ReadFloat(w.items[1], out.frameTime) || out.frameTime <= 0)
                    return bad(1, "a frame time in seconds > 0");
            } else if (word == "screen") {
                std::int64_t wd = 0, ht = 0;
                // The bounds are checked on the 64-bit value, so the cast to int further down
                // cannot cut anything off.
                if (!ReadInt(w.items[1], wd) || wd < 1 || wd > 65536)
                    return bad(1, "a width in pixels");
                if (!ReadInt(w.items[2], ht) || ht < 1 || ht > 65536)
                    return bad(2, "a height in pixels");
                if (!ReadFloat(w.items[3], out.pixelScale) || out.pixelScale <= 0)
                    return bad(3, "a pixel scale > 0");
                out.screenWidth = static_cast<int>(wd);
                out.screenHeight = static_cast<int>(ht);
            } else {
                std::string s;
                if (!ReadQuoted(w.items[1], s)) return bad(1, "a quoted script line");
                out.script.push_back(std::move(s));
            }
            continue;
        }
        if (word == "frame") {
            // The other header lines may be missing; their fields then keep the defaults of
            // Recording.
            if (!haveSeed || !haveScene) return fail("a frame before the seed and the scene");
            if (std::string why = args(1); !why.empty()) return fail(why);
            float d = 0;
            if (!ReadFloat(w.items[1], d) || d <= 0 || d > 3600)
                return bad(1, "a frame duration in seconds (0..3600]");
            out.deltas.push_back(d);
            // A new frame starts with no events: its end is the number of events read so far.
            // After four events this stores 4, and two more events for this frame raise it to 6.
            out.frameEnd.push_back(out.events.size());
            continue;
        }
        if (word == "end") {
            if (std::string why = args(1); !why.empty()) return fail(why);
            std::int64_t count = 0;
            if (!ReadInt(w.items[1], count) || count < 0) return bad(1, "a frame count");
            // Notices frame lines lost or added anywhere in the file, not only at its end.
            if (static_cast<std::size_t>(count) != out.Frames())
                return fail("the end line counts " + std::to_string(count) +
                            " frames, the file has " + std::to_string(out.Frames()));
            // Asked again here because a file without frames is allowed and never passes the check
            // at a frame line. Recorder::Close writes such a file when no window opened.
            if (!haveSeed || !haveScene) return fail("the file has no seed or no scene");
            ended = true;
            continue;
        }

        // ---- events ----
        ReplayEvent e;
        Injection& j = e.input;
        // Reads words i and i + 1 without a bounds check, so each caller has to check the number
        // of values first.
        auto point = [&](std::size_t i) {
            return ReadFloat(w.items[i], j.value.x) && ReadFloat(w.items[i + 1], j.value.y);
        };
        std::string why;
        if (word == "key-down" || word == "key-up") {
            if (why = args(1); !why.empty()) return fail(why);
            j.kind = word == "key-down" ? InjectionKind::KeyDown : InjectionKind::KeyUp;
            const Key k = KeyFromName(w.items[1]);
            // Recorder leaves out keys without a name, so its own files do not run into this.
            if (k == Key::Unknown) return bad(1, "a key name");
            j.code = static_cast<int>(k);
        } else if (word == "mouse-button") {
            if (why = args(2); !why.empty()) return fail(why);
            j.kind = InjectionKind::MouseButton;
            j.code = IndexOf(kMouseButtons, w.items[1]);
            if (j.code < 0) return bad(1, "a mouse button (Left, Right, Middle)");
            if (!ReadFlag(w.items[2], j.down)) return bad(2, "0 or 1");
        } else if (word == "mouse-move" || word == "mouse-scroll") {
            if (why = args(2); !why.empty()) return fail(why);
            j.kind =
                word == "mouse-move" ? InjectionKind::MousePosition : InjectionKind::MouseScroll;
            if (!point(1)) return fail("the values are not two numbers");
        } else if (word == "mouse-present") {
            if (why = args(1); !why.empty()) return fail(why);
            j.kind = InjectionKind::MousePresent;
            if (!ReadFlag(w.items[1], j.down)) return bad(1, "0 or 1");
        } else if (word == "touch") {
            if (why = args(4); !why.empty()) return fail(why);
            j.kind = InjectionKind::Touch;
            if (!ReadInt(w.items[1], j.fingerId)) return bad(1, "a finger id");
            if (!point(2)) return fail("the position is not two numbers");
            j.sub = IndexOf(kPhases, w.items[4]);
            if (j.sub < 0) return bad(4, "a touch phase");
        } else if (word == "pad-connected" || word == "pad-button" || word == "pad-stick") {
            // A slot and a flag for pad-connected; a slot, a button and a flag, or a slot and two
            // axes, for the others.
            const std::size_t want = word == "pad-connected" ? 2 : 3;
            if (why = args(want); !why.empty()) return fail(why);
            std::int64_t slot = 0;
            if (!ReadInt(w.items[1], slot) || slot < 0 || slot >= Input::kMaxGamepads)
                return bad(1, "a gamepad slot");
            j.code = static_cast<int>(slot);
            if (word == "pad-connected") {
                j.kind = InjectionKind::GamepadConnected;
                if (!ReadFlag(w.items[2], j.down)) return bad(2, "0 or 1");
            } else if (word == "pad-button") {
                j.kind = InjectionKind::GamepadButton;
                const GamepadButton b = GamepadButtonFromName(w.items[2]);
                if (b == GamepadButton::Count) return bad(2, "a gamepad button");
                j.sub = static_cast<int>(b);
                if (!ReadFlag(w.items[3], j.down)) return bad(3, "0 or 1");
            } else {
                j.kind = InjectionKind::GamepadStick;
                if (!point(2)) return fail("the stick is not two numbers");
            }
        } else if (word == "text") {
            if (why = args(1); !why.empty()) return fail(why);
            j.kind = InjectionKind::Text;
            // Stored in the event's own string; ReplayFeed attaches it to the injection when the
            // event is played.
            if (!ReadQuoted(w.items[1], e.text)) return bad(1, "a quoted text");
        } else if (word == "release-all") {
            if (why = args(0); !why.empty()) return fail(why);
            j.kind = InjectionKind::ReleaseAll;
        } else if (word == "window") {
            if (why = args(3); !why.empty()) return fail(why);
            e.isWindow = true;
            const int k = IndexOf(kWindowKinds, w.items[1]);
            if (k < 0) return bad(1, "a window event");
            e.window.kind = static_cast<WindowEventKind>(k);
            std::int64_t wd = 0, ht = 0;
            // Unlike in the screen line, 0 is allowed here; ReplayFeed raises it to 1 for the
            // screen when it plays a resize.
            if (!ReadInt(w.items[2], wd) || wd < 0 || wd > 65536) return bad(2, "a width");
            if (!ReadInt(w.items[3], ht) || ht < 0 || ht > 65536) return bad(3, "a height");
            e.window.width = static_cast<int>(wd);
            e.window.height = static_cast<int>(ht);
        } else {
            return fail("unknown event '" + std::string(word) + "'");
        }
        // Comes after the event was read, so a malformed event is reported for what is wrong in
        // it, wherever it stands.
        if (!inFrames) return fail("an event before the first frame");
        out.events.push_back(std::move(e));
        // Keeps the last frame's end equal to the number of events, so the event just added
        // belongs to that frame.
        out.frameEnd.back() = out.events.size();
    }
    if (lineNo == 0) {
        lineNo = 1;
        return fail("the file is empty, not a replay file");
    }
    if (!ended) {
        // Points to the line after the last one, where the end line was expected.
        lineNo += 1;
        return fail("the file ends without its 'end' line: it is truncated");
    }
    return true;
}

bool LoadRecording(const std::string& path, Recording& out, std::string* error) {
    std::string text, why;
    // A directory opens on Linux and reads as nothing: it would pass for an empty file.
    if (!ReadWholeFile(path, text, &why)) {
        if (error) *error = path + ": cannot read it: " + why;
        return false;
    }
    if (!ParseRecording(text, out, &why)) {
        if (error) *error = path + ": " + why;
        return false;
    }
    return true;
}

// ---- Recorder ----

Recorder::Recorder(std::string path, Recording header)
    : path_(std::move(path)), header_(std::move(header)) {}

// The observer and the subscription both hold this object's address and must go before it does. No
// end line is written here, so without a call to Close the file is later refused as truncated.
Recorder::~Recorder() {
    if (capturing_) Input::SetInjectionObserver(nullptr, nullptr);
    if (windowSubscription_) WindowEvents::Unsubscribe(windowSubscription_);
}

// The calls go in this order: Open, WindowOpened, then FrameBegins, EventsBegin and EventsEnd for
// each frame, and Close at the end.
bool Recorder::Open(std::string* error) {
    // Binary mode keeps each '\n' as it is on every platform.
    out_.open(path_, std::ios::binary | std::ios::trunc);
    if (!out_) {
        if (error) *error = "cannot write " + path_ + ": " + std::strerror(errno);
        return false;
    }
    windowSubscription_ = WindowEvents::Subscribe([this](const WindowEvent& event) {
        // The subscription lasts until Close, but only what is raised between EventsBegin and
        // EventsEnd belongs in the file.
        if (!capturing_) return;
        ReplayEvent e;
        e.isWindow = true;
        e.window = event;
        Write(e);
    });
    return true;
}

// May be called again, or without Open having succeeded: with no open file it does nothing and
// returns true.
bool Recorder::Close(std::string* error) {
    if (!out_.is_open()) return true;
    if (!headerWritten_) {
        // The window never opened: no frames, but still a whole file.
        out_ << FormatHeader(header_);
        headerWritten_ = true;
    }
    out_ << "end " << frames_ << '\n';
    out_.flush();
    // A stream keeps its error state, so a write that failed at any earlier point of the run shows
    // up here. The flush comes first so that buffered text counts too.
    const bool ok = static_cast<bool>(out_);
    out_.close();
    if (windowSubscription_) WindowEvents::Unsubscribe(windowSubscription_);
    windowSubscription_ = 0;
    if (!ok && error) *error = "cannot write " + path_ + ": " + std::strerror(errno);
    return ok;
}

// The header waits for this call because it holds the drawable's size and scale. It must come
// before the first FrameBegins, or frame lines would stand ahead of the header.
void Recorder::WindowOpened(int drawableWidth, int drawableHeight, float pixelScale) {
    header_.screenWidth = drawableWidth;
    header_.screenHeight = drawableHeight;
    header_.pixelScale = pixelScale;
    out_ << FormatHeader(header_);
    headerWritten_ = true;
}

// Events written after this line belong to this frame, so it has to come before EventsBegin. The
// counter supplies the number in the end line.
void Recorder::FrameBegins(float realDelta) {
    line_ = "frame ";
    AppendFloat(line_, realDelta);
    line_ += '\n';
    out_ << line_;
    ++frames_;
}

// Starts the part of the frame whose input goes into the file. Injections made outside it are not
// recorded.
void Recorder::EventsBegin() {
    capturing_ = true;
    Input::SetInjectionObserver(&Recorder::OnInjection, this);
}

void Recorder::EventsEnd() {
    capturing_ = false;
    Input::SetInjectionObserver(nullptr, nullptr);
}

// Static, because the observer is a plain function with a pointer beside it; self is the Recorder
// given to SetInjectionObserver.
void Recorder::OnInjection(const Injection& injection, void* self) {
    auto* r = static_cast<Recorder*>(self);
    // Keys the game has no name for change nothing: nothing to replay.
    if ((injection.kind == InjectionKind::KeyDown || injection.kind == InjectionKind::KeyUp) &&
        static_cast<Key>(injection.code) == Key::Unknown)
        return;
    ReplayEvent e;
    e.input = injection;
    // Only the event's own copy of the text is kept, so the event does not depend on memory that
    // belongs to whoever made the injection.
    e.input.text = {};
    if (injection.kind == InjectionKind::Text) e.text = std::string(injection.text);
    r->Write(e);
}

void Recorder::Write(const ReplayEvent& event) { out_ << FormatReplayEvent(event) << '\n'; }

// ---- ReplayFeed, ReplayRunner ----

ReplayFeed::ReplayFeed(const Recording& recording)
    : recording_(recording), width_(recording.screenWidth), height_(recording.screenHeight) {}

// Sets the recorded screen size and scale before the first frame and clears the window state an
// earlier run may have left.
void ReplayFeed::Begin() {
    frame_ = 0;
    width_ = recording_.screenWidth;
    height_ = recording_.screenHeight;
    Screen::SetSize(width_, height_);
    Screen::SetPixelScale(recording_.pixelScale);
    WindowEvents::ResetState();
}

// Plays the events of the current frame and leaves frame_ as it is; the runner moves on with
// FrameDone once the frame has run.
void ReplayFeed::FeedFrame(App& app) {
    const Recording& r = recording_;
    if (frame_ >= r.Frames()) return;
    // A frame's events begin where those of the frame before it end. With frameEnd {2, 2, 5},
    // frame 0 plays events 0 and 1, frame 1 none, and frame 2 events 2 to 4.
    const std::size_t first = frame_ == 0 ? 0 : r.frameEnd[frame_ - 1];
    for (std::size_t i = first; i < r.frameEnd[frame_]; ++i) {
        const ReplayEvent& e = r.events[i];
        if (e.isWindow) {
            if (e.window.kind == WindowEventKind::Resized) {
                width_ = std::max(e.window.width, 1);
                height_ = std::max(e.window.height, 1);
                // Set before the event is raised, so a subscriber that asks Screen for its size
                // already gets the new one.
                Screen::SetSize(width_, height_);
            }
            WindowEvents::Raise(e.window);
            if (e.window.kind == WindowEventKind::CloseRequested) app.RequestQuit();
        } else {
            // Works on a copy, so the recording stays unchanged and can be played again; the text
            // is joined on here.
            Injection j = e.input;
            j.text = e.text;
            Input::Apply(j);
        }
    }
}

// Runs the app frame by frame with the recorded lengths, until the recording ends or the app is
// done, whichever comes first.
int ReplayRunner::Run(App& app) {
    ReplayFeed feed(recording_);
    feed.Begin();
    FrameHooks& hooks = app.Hooks();
    // Has to be a copy, not a reference: the new hook calls saved.input, which through a reference
    // would be the new hook itself, without end.
    const FrameHooks saved = hooks;
    hooks.input = [&] {
        // The window's feed first, then the script and the bot, as in the window run.
        feed.FeedFrame(app);
        if (saved.input) saved.input();
    };
    while (feed.HasFrame() && !app.Done()) {
        app.Frame(feed.NextDelta());
        feed.FrameDone();
    }
    // The hook set above refers to feed and saved, which are locals, so the old hooks must be back
    // in place before this returns.
    hooks = saved;
    return 0;
}

}  // namespace engine
