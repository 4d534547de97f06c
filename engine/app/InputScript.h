#pragma once

// A timed input script for unattended runs (--input-script FILE): taps on controls, the on-screen
// stick held at a value, and key presses, each at a game time.
//
// The file is plain text, one command per line:
//
//   # start the match, then run up and to the right for two seconds
//   0.5   tap StartButton
//   1.0   stick 0.7 0.7
//   3.0   stick release
//   3.0   key Space
//
//   TIME tap NAME        clicks the button on the object NAME through Button::Click, the path a
//                        finger's tap takes. NAME is the rest of the line (it may hold spaces),
//                        an object name anywhere in the scene or a path from a root
//                        ("Canvas/StartScreen/StartButton").
//   TIME stick H V       holds the on-screen stick at H (right +) and V (up +), each in -1..1,
//                        until the next stick line; the stick reads nothing else meanwhile.
//   TIME stick release   lets go of the stick.
//   TIME key NAME        a key goes down and up within one frame (GetKeyDown is true that frame).
//   TIME keydown NAME    a key is held down ...
//   TIME keyup NAME      ... and let go. Key names as scene data writes them: W, Space, F3, Up.
//   TIME type TEXT       types UTF-8 text into the text field that has the keyboard focus, as the
//                        keyboard does (the field keeps to its character limit). TEXT is the rest
//                        of the line, or "quoted" to keep blanks at its ends or a '#', with \"
//                        and \\ inside. No focused field: one error line, the run goes on.
//   TIME pad BUTTON      a pad's button goes down, and up again in the next frame: A, B, X, Y,
//                        Back, Start, LeftShoulder, RightShoulder, LeftStick, RightStick, DPadUp,
//                        DPadDown, DPadLeft, DPadRight.
//   TIME pad stick H V   holds the pad's left stick at H, V (each -1..1, right and up positive,
//                        before the dead zone, as the hardware reports it) ...
//   TIME pad stick release  ... and lets it spring back.
//                        Headless, the pad is slot 0 of Input; a window run plugs in a virtual
//                        SDL pad (SdlVirtualPad) and the lines take a real pad's path, one frame
//                        later (the events come with the next poll).
//   TIME hide            the window's hidden event, as when the game goes to the background ...
//   TIME show            ... and its shown event, as when it comes back (WindowEvents.h).
//
// TIME is in seconds since the run began, a decimal number >= 0, on the run's real clock: game
// seconds while the game is shown; while it is hidden (time scale 0) the clock goes on, so a
// show line after a hide fires. Lines come in time order;
// lines with the same time fire in file order. Blank lines are skipped, and '#' at the start of
// a line or after a space or tab starts a comment. The whole file is checked before the run: the
// first bad line is refused with its number and what is wrong.
//
// A line fires in the input phase of the first frame whose clock (Time::RealTime() as that
// frame's hooks read it) has reached TIME, less 1e-6 s, because summed float frame times land a
// hair short of round times (0.1 x 5 < 0.5). A tap on a name that is missing, inactive or not
// interactable, or a stick line in a scene without a stick, logs one error line; the run goes on.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/input/Input.h"

namespace engine {

class Joystick;
class Scene;

enum class ScriptCommand : std::uint8_t {
    Tap, Stick, StickRelease, Key, KeyDown, KeyUp, Type, Hide, Show, Pad, PadStick, PadStickRelease
};

struct ScriptLine {
    int lineNumber = 0;  // 1-based, in the file
    double time = 0.0;   // game seconds
    ScriptCommand command = ScriptCommand::Tap;
    std::string target;  // the control of a tap; the text of a type
    float h = 0.0f, v = 0.0f;
    Key key = Key::Unknown;
    GamepadButton padButton = GamepadButton::A;
    std::string text;  // the line as written, without its comment, for error lines
};

// Slack for comparing a line's time with the summed frame clock.
inline constexpr double kScriptTimeEpsilon = 1e-6;

// The game time the coming frame will show once Scene::RunFrame(realDelta) has begun: the same
// float product and double sum that Time::BeginFrame makes, so the prediction is exact. Call it
// before the frame (in the app's input hook).
double UpcomingGameTime(float realDelta);
// The same for the real (unscaled) clock: what a script and the autopilot go by, since it runs on
// while the game is hidden (time scale 0) and equals game time while the game is shown.
double UpcomingRealTime(float realDelta);

// Where a script's pad lines go (null: straight into Input, as pad slot 0).
class ScriptPad {
public:
    virtual ~ScriptPad() = default;
    virtual void SetButton(GamepadButton b, bool down) = 0;
    // -1..1 each, right and up positive, before the dead zone.
    virtual void SetStick(Vector2 raw) = 0;
};

class InputScript {
public:
    // Checks and reads the whole text; false with `error` = "line N: what is wrong" for the first
    // bad line. `out` is left empty then.
    static bool Parse(std::string_view text, InputScript& out, std::string* error);
    // Reads the file and parses it; the error names the file: "FILE: line N: ..." or "FILE: cannot
    // read it: reason".
    static bool Load(const std::string& path, InputScript& out, std::string* error);

    const std::vector<ScriptLine>& Lines() const { return lines_; }

    // Fires, in file order, every line not yet fired whose time is at most frameGameTime (+ the
    // slack). Acts on `scene` (null: the lines fire and fail, logged). Call it once per frame in
    // the app's input hook, before the scene's frame runs: keys and the stick are set at once, taps
    // run inside that frame's input phase (InputPhase.h), so the script must outlive the frame.
    void Fire(Scene* scene, double frameGameTime);

    // Lines fired so far, and of them those that failed (logged; a tap counts once its frame ran).
    std::size_t FiredCount() const { return next_; }
    std::size_t FailedCount() const { return failed_; }
    bool Finished() const { return next_ == lines_.size(); }
    // Back to the first line (a new run).
    void Rewind();

    // Whether any line is a pad line, and where they go (not owned; null: Input).
    bool UsesPad() const;
    void SetPad(ScriptPad* pad) { pad_ = pad; }

private:
    bool Apply(const ScriptLine& line, Scene* scene);
    void PadButton(GamepadButton b, bool down);
    void PadStick(Vector2 raw);

    std::vector<ScriptLine> lines_;
    std::size_t next_ = 0;
    std::size_t failed_ = 0;
    Ref<Joystick> held_;  // the stick the script holds
    ScriptPad* pad_ = nullptr;
    std::uint32_t padTapped_ = 0;  // buttons a pad line pressed, let go at the next Fire
    static_assert(static_cast<int>(GamepadButton::Count) <= 32);
};

}  // namespace engine
