/*
 * Reads a timed script and plays it into a running scene. Load hands the file's text to Parse,
 * which cuts it into lines, strips comments and has ParseLine fill one ScriptLine per command; the
 * list is kept only when the whole text passes. During the run, Fire takes the frame's clock and
 * sends each due line to Apply, which injects keys and text, drives the pad or the stick, raises
 * window events, or posts a tap into the frame's input phase. The next index, the failure count,
 * the held stick and the tapped pad buttons carry over between frames until Rewind.
 */
#include "engine/app/InputScript.h"

#include "engine/app/TextFile.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/app/ControlLookup.h"
#include "engine/app/InputPhase.h"
#include "engine/app/WindowEvents.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/input/SdlInput.h"
#include "engine/ui/Button.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Utf8.h"

namespace engine {
namespace {

constexpr std::string_view kCommands = "tap, stick, key, keydown, keyup, type, pad, hide or show";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The line without its comment: '#' at the start or after a blank, but not inside a quoted text
// (a '"' at the start of a word opens one, the next unescaped '"' closes it).
std::string_view StripComment(std::string_view line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Only a quote or '#' at the start of a word counts, so in "tap Door#2" the '#' stays part
        // of the name, while in "tap Door #2" it starts a comment.
        const bool wordStart = i == 0 || IsBlank(line[i - 1]);
        if (quoted) {
            // Steps over the escaped character, so \" does not end the quoted text. A backslash at
            // the very end moves i past the size, which just ends the loop.
            if (line[i] == '\\')
                ++i;
            else if (line[i] == '"')
                quoted = false;
        } else if (line[i] == '"' && wordStart) {
            quoted = true;
        } else if (line[i] == '#' && wordStart) {
            return line.substr(0, i);
        }
    }
    return line;
}

// The text of a type line: the rest of the line, or a quoted text ("  Ann  ") that keeps its
// blanks and a '#', with \" and \\ for a quote and a backslash. Empty on success.
std::string ParseTypedText(std::string_view rest, std::string& out) {
    if (rest.empty()) return "type needs the text to type";
    out.clear();
    // Only a leading quote switches to the quoted form. In unquoted text, later quotes and
    // backslashes are typed as they stand.
    if (rest.front() == '"') {
        // i starts behind the opening quote and stops on the closing one; if it reaches the end of
        // rest instead, there was no closing quote.
        std::size_t i = 1;
        for (; i < rest.size() && rest[i] != '"'; ++i) {
            if (rest[i] == '\\') {
                if (i + 1 >= rest.size() || (rest[i + 1] != '"' && rest[i + 1] != '\\'))
                    return "in a quoted text a backslash goes before '\"' or '\\' only";
                ++i;
            }
            out.push_back(rest[i]);
        }
        if (i >= rest.size()) return "the quoted text has no closing '\"'";
        // rest comes in trimmed, so after a closing quote the only valid position is the last
        // character.
        if (i + 1 != rest.size()) return "nothing may follow the quoted text";
        if (out.empty()) return "type needs the text to type";
    } else {
        out.assign(rest);
    }
    if (!utf8::IsValid(out)) return "the text to type is not valid UTF-8";
    return {};
}

// Splits off the first blank-separated word.
std::string_view NextWord(std::string_view& rest) {
    // For "stick 0.7 0.7" this returns "stick" and leaves "0.7 0.7" in rest. An empty result means
    // that only blanks were left.
    rest = Trim(rest);
    std::size_t end = 0;
    while (end < rest.size() && !IsBlank(rest[end])) ++end;
    std::string_view word = rest.substr(0, end);
    rest = Trim(rest.substr(end));
    return word;
}

// The words are views into the caller's text, so that text must outlive them. Since the loop ends
// as soon as trimming leaves nothing, no empty word gets into the list.
std::vector<std::string_view> Words(std::string_view rest) {
    std::vector<std::string_view> out;
    while (!(rest = Trim(rest)).empty()) out.push_back(NextWord(rest));
    return out;
}

// A finite decimal number, the whole word; no sign '+' (from_chars refuses it anyway, say so).
bool ParseNumber(std::string_view word, double& out) {
    if (word.empty() || word.front() == '+') return false;
    // from_chars ignores the locale, so the decimal point is a dot everywhere. Comparing end with
    // the end of the word refuses "1.5s", and isfinite refuses "inf" and "nan", which from_chars
    // itself accepts.
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    return ec == std::errc() && end == word.data() + word.size() && std::isfinite(out);
}

// Appended rather than "'" + std::string(s): g++ 12 at -O3 warns falsely (-Wrestrict) on the sum.
std::string Quoted(std::string_view s) {
    std::string q(1, '\'');
    q.append(s).push_back('\'');
    return q;
}

// How an error line names the script line it is about.
std::string Where(const ScriptLine& line) {
    return "input script line " + std::to_string(line.lineNumber) + " (" + line.text + "): ";
}

// What is wrong with one line, or empty when `out` holds it.
std::string ParseLine(std::string_view text, ScriptLine& out) {
    std::string_view rest = text;
    const std::string_view timeWord = NextWord(rest);
    double time = 0.0;
    if (!ParseNumber(timeWord, time) || time < 0.0)
        return Quoted(timeWord) + " is not a time (game seconds, a number >= 0)";
    out.time = time;

    // From here on rest holds just the arguments, trimmed at both ends. When a branch returns a
    // problem, out may be half filled; Parse then drops the line.
    const std::string_view command = NextWord(rest);
    if (command.empty())
        return "a time without a command (expected " + std::string(kCommands) + ")";

    if (command == "tap") {
        // The whole rest is the name, not its first word, so a control called "Start Button" can
        // be tapped.
        if (rest.empty()) return "tap needs the name of a control";
        out.command = ScriptCommand::Tap;
        out.target = std::string(rest);
        return {};
    }
    if (command == "stick") {
        const auto args = Words(rest);
        if (args.size() == 1 && args[0] == "release") {
            out.command = ScriptCommand::StickRelease;
            return {};
        }
        // Has to come before the count check: "stick release now" has two words after the command
        // and would otherwise be reported as a value that is not a number.
        if (!args.empty() && args[0] == "release") return "stick release takes nothing after it";
        if (args.size() != 2)
            return "stick takes two values H V in -1..1, or 'release'; found " +
                   std::to_string(args.size()) + (args.size() == 1 ? " value" : " values");
        double hv[2];
        for (int i = 0; i < 2; ++i) {
            if (!ParseNumber(args[i], hv[i]))
                return "stick value " + Quoted(args[i]) + " is not a number";
            // The range is checked on the double, before the cast to float, so 1.0000000001 is
            // refused although it would round to 1.
            if (hv[i] < -1.0 || hv[i] > 1.0)
                return "stick value " + Quoted(args[i]) + " is outside -1..1";
        }
        out.command = ScriptCommand::Stick;
        out.h = static_cast<float>(hv[0]);
        out.v = static_cast<float>(hv[1]);
        return {};
    }
    if (command == "key" || command == "keydown" || command == "keyup") {
        const auto args = Words(rest);
        const std::string cmd(command);
        if (args.empty()) return cmd + " needs a key name (W, Space, F3, Up ...)";
        if (args.size() > 1)
            return cmd + " takes one key name; found " + std::to_string(args.size());
        const Key key = KeyFromName(args[0]);
        if (key == Key::Unknown)
            return Quoted(args[0]) + " is not a key name (W, Space, F3, Up ...)";
        out.command = command == "key"       ? ScriptCommand::Key
                      : command == "keydown" ? ScriptCommand::KeyDown
                                             : ScriptCommand::KeyUp;
        out.key = key;
        return {};
    }
    if (command == "pad") {
        const auto args = Words(rest);
        if (args.empty())
            return "pad needs a button (A, B, Start, DPadUp ...) or 'stick H V' or 'stick release'";
        if (args[0] == "stick") {
            if (args.size() == 2 && args[1] == "release") {
                out.command = ScriptCommand::PadStickRelease;
                return {};
            }
            if (args.size() > 1 && args[1] == "release")
                return "pad stick release takes nothing after it";
            // The word "stick" is args[0] here, so the two values sit at args[1] and args[2];
            // hence the count of 3 and the i + 1 below.
            if (args.size() != 3)
                return "pad stick takes two values H V in -1..1, or 'release'";
            double hv[2];
            for (int i = 0; i < 2; ++i) {
                if (!ParseNumber(args[i + 1], hv[i]))
                    return "pad stick value " + Quoted(args[i + 1]) + " is not a number";
                if (hv[i] < -1.0 || hv[i] > 1.0)
                    return "pad stick value " + Quoted(args[i + 1]) + " is outside -1..1";
            }
            out.command = ScriptCommand::PadStick;
            out.h = static_cast<float>(hv[0]);
            out.v = static_cast<float>(hv[1]);
            return {};
        }
        if (args.size() > 1) return "pad takes one button name; found " + std::to_string(args.size());
        const GamepadButton b = GamepadButtonFromName(args[0]);
        // GamepadButton::Count serves as the answer for a name that is no button.
        if (b == GamepadButton::Count)
            return Quoted(args[0]) +
                   " is not a pad button (A, B, X, Y, Back, Start, LeftShoulder, RightShoulder, "
                   "LeftStick, RightStick, DPadUp, DPadDown, DPadLeft, DPadRight)";
        out.command = ScriptCommand::Pad;
        out.padButton = b;
        return {};
    }
    if (command == "type") {
        out.command = ScriptCommand::Type;
        return ParseTypedText(rest, out.target);
    }
    if (command == "hide" || command == "show") {
        if (!rest.empty()) return std::string(command) + " takes nothing after it";
        out.command = command == "hide" ? ScriptCommand::Hide : ScriptCommand::Show;
        return {};
    }
    return "unknown command " + Quoted(command) + " (expected " + std::string(kCommands) + ")";
}

}  // namespace

double UpcomingGameTime(float realDelta) {
    if (realDelta < 0.0f) realDelta = 0.0f;
    // The product stays a float before it is added to the double clock. Made in double, it could
    // differ in its last bits from what the frame then shows.
    const float delta = realDelta * Time::TimeScale();
    return Time::GameTime() + delta;
}

double UpcomingRealTime(float realDelta) {
    if (realDelta < 0.0f) realDelta = 0.0f;
    return Time::RealTime() + realDelta;
}

// Goes line by line and stops at the first problem. The lines gather in a local list that moves
// into out only at the end. The reset at the start also clears a pad set earlier with SetPad, so
// SetPad has to be called after Parse or Load.
bool InputScript::Parse(std::string_view text, InputScript& out, std::string* error) {
    out = InputScript{};
    // A byte-order mark is what some editors put first; it is not part of the first line.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<ScriptLine> lines;
    int number = 0;
    // The test for number == 0 lets an empty text through once, as one blank line; the result is a
    // valid script without commands.
    while (!text.empty() || number == 0) {
        ++number;
        const std::size_t eol = text.find('\n');
        std::string_view raw = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        // Takes off the '\r' of a Windows line end, which would otherwise stick to the last word.
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        const std::string_view body = Trim(StripComment(raw));
        // The line was already counted, so the numbers in error messages match the file even with
        // blank and comment lines in between.
        if (body.empty()) continue;

        ScriptLine line;
        line.lineNumber = number;
        line.text = std::string(body);
        std::string problem = ParseLine(body, line);
        // Equal times pass, so two lines at 3.0 are fine, but 2.5 after 3.0 is refused. Fire
        // depends on this order, because it stops at the first line that is not due yet.
        if (problem.empty() && !lines.empty() && line.time < lines.back().time) {
            // The first word is the time as written, so the message shows "2.50" where the file
            // says so, not a reformatted number.
            std::string_view thisTime = body.substr(0, body.find_first_of(" \t"));
            const std::string& prev = lines.back().text;
            problem = "time " + std::string(thisTime) + " is before the " +
                      prev.substr(0, prev.find_first_of(" \t")) + " of line " +
                      std::to_string(lines.back().lineNumber) + "; lines go in time order";
        }
        if (!problem.empty()) {
            if (error) *error = "line " + std::to_string(number) + ": " + problem;
            return false;
        }
        lines.push_back(std::move(line));
    }
    out.lines_ = std::move(lines);
    return true;
}

bool InputScript::Load(const std::string& path, InputScript& out, std::string* error) {
    out = InputScript{};
    std::string text, why;
    if (!ReadWholeFile(path, text, &why)) {
        // The reason is gathered in a local string, because error may be null.
        if (error) *error = path + ": cannot read it: " + why;
        return false;
    }
    if (!Parse(text, out, &why)) {
        if (error) *error = path + ": " + why;
        return false;
    }
    return true;
}

// Resets only the script's own bookkeeping: the parsed lines and the pad stay, and nothing is sent
// to the stick or the pad.
void InputScript::Rewind() {
    next_ = 0;
    failed_ = 0;
    held_.Reset();
    padTapped_ = 0;
}

// Looks at the parsed lines, fired or not, so the answer is there before the run begins and stays
// the same throughout it.
bool InputScript::UsesPad() const {
    for (const ScriptLine& l : lines_)
        if (l.command == ScriptCommand::Pad || l.command == ScriptCommand::PadStick ||
            l.command == ScriptCommand::PadStickRelease)
            return true;
    return false;
}

void InputScript::PadButton(GamepadButton b, bool down) {
    if (pad_) return pad_->SetButton(b, down);
    // Slot 0 is reported as connected ahead of every button or stick change, so a script needs no
    // separate line to plug the pad in.
    Input::InjectGamepadConnected(0, true);
    Input::InjectGamepadButton(0, b, down);
}

void InputScript::PadStick(Vector2 raw) {
    if (pad_) return pad_->SetStick(raw);
    Input::InjectGamepadConnected(0, true);
    // What a real pad's reader makes of the same position, so a headless run moves as a window's.
    Input::InjectGamepadStick(0, SdlInputFeed::ApplyDeadZone(raw));
}

// Lets go of last frame's pad buttons first, then fires what is due. The order matters: when a pad
// line for the same button is due now, its new press must come after the release, or it would be
// undone at once.
void InputScript::Fire(Scene* scene, double frameGameTime) {
    // A tapped pad button was down for the last frame; a real pad's event for its release can
    // only come in a later poll than its press, so it is let go here rather than with the press.
    for (int i = 0; padTapped_ && i < static_cast<int>(GamepadButton::Count); ++i)
        if (padTapped_ & (1u << i)) {
            // Bit i stands for the button with enum value i. Clearing it also ends the loop early
            // once no bit is left.
            padTapped_ &= ~(1u << i);
            PadButton(static_cast<GamepadButton>(i), false);
        }
    // One long frame can make several lines due, and they all fire now. At a clock of 3.0, the
    // header's example fires "stick release" and then "key Space".
    while (next_ < lines_.size() && lines_[next_].time <= frameGameTime + kScriptTimeEpsilon) {
        // next_ moves on before Apply runs, so a line that fails counts as fired and is not tried
        // again in the next frame.
        const ScriptLine& line = lines_[next_++];
        if (!Apply(line, scene)) ++failed_;
    }
}

// False means that the line failed at once, and Fire counts it. A tap returns true as soon as it
// is posted and counts its own failure later.
bool InputScript::Apply(const ScriptLine& line, Scene* scene) {
    switch (line.command) {
        case ScriptCommand::Key:
            Input::InjectKeyTap(line.key);
            return true;
        case ScriptCommand::KeyDown:
            Input::InjectKeyDown(line.key);
            return true;
        case ScriptCommand::KeyUp:
            Input::InjectKeyUp(line.key);
            return true;
        case ScriptCommand::Type: {
            // Typed text goes where the keyboard's goes: the field that has the focus when the
            // frame's input phase hands it the frame's text.
            const UiSystem* ui = scene ? scene->FindSystem<UiSystem>() : nullptr;
            if (!ui || !ui->FocusedField()) {
                Log::Error(Where(line) + "no text field has the keyboard focus");
                return false;
            }
            Input::InjectText(line.target);
            return true;
        }
        case ScriptCommand::Pad:
            PadButton(line.padButton, true);
            padTapped_ |= 1u << static_cast<int>(line.padButton);
            return true;
        case ScriptCommand::PadStick:
            PadStick({line.h, line.v});
            return true;
        case ScriptCommand::PadStickRelease:
            PadStick({0.0f, 0.0f});
            return true;
        case ScriptCommand::Hide:
        case ScriptCommand::Show:
            WindowEvents::Raise({line.command == ScriptCommand::Hide ? WindowEventKind::Hidden
                                                                     : WindowEventKind::Shown});
            return true;
        case ScriptCommand::Tap: {
            if (!scene) {
                Log::Error(Where(line) + "no scene is running");
                return false;
            }
            // The click itself happens inside the frame, where a finger's would (InputPhase.h);
            // a failure is counted then.
            const std::size_t index = static_cast<std::size_t>(&line - lines_.data());
            InputPhaseQueue::Post(*scene, [this, index](Scene& s) {
                const ScriptLine& l = lines_[index];
                std::string why;
                // The name is looked up inside the frame, not when the line fires, so a button
                // that this frame's starts have just made available is found.
                Button* b = FindTappableButton(s, l.target, &why);
                if (!b) {
                    Log::Error(Where(l) + why);
                    ++failed_;
                    return;
                }
                b->Click();
            });
            return true;
        }
        case ScriptCommand::Stick:
        case ScriptCommand::StickRelease: {
            // A release lets go of the stick this script holds, even when another one appeared.
            Joystick* stick = held_.Get();
            if (!stick && scene) stick = FindStick(*scene);
            if (!stick) {
                Log::Error(Where(line) +
                           (scene ? "the scene '" + scene->Name() + "' has no on-screen stick"
                                  : std::string("no scene is running")));
                return false;
            }
            if (line.command == ScriptCommand::Stick) {
                stick->SetOverride(true, line.h, line.v);
                // Remembering the stick makes later stick lines drive the same one; FindStick is
                // asked only while none is held.
                held_.Reset(stick);
            } else {
                stick->SetOverride(false);
                held_.Reset();
            }
            return true;
        }
    }
    // Each case above returns, so only a value outside the enum gets here, and Fire counts it as
    // failed.
    return false;
}

}  // namespace engine
