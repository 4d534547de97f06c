/*
 * Checks that script text parses into timed input lines, and that those lines play into a running
 * scene in the right frame. Parse or Load turns text into lines in time order. Once per frame Fire
 * gets the scene and the game time that frame will show, and plays the lines that are due into
 * buttons, the stick, keys, the pad, the focused text field or the window events. ScriptScene
 * supplies the scene and the frame order, and its probes note what a component sees. Time, Input
 * and WindowEvents are shared by the whole process, so tests reset them before relying on them.
 */
#include "engine/app/InputScript.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/app/WindowEvents.h"
#include "engine/core/Core.h"
#include "engine/data/Registry.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/UiSystem.h"

using namespace engine;

namespace {

// What one frame's hooks saw of the script's input.
struct Seen {
    std::uint64_t frame;
    // Kept as a double, like the time of a script line, so the two can be compared without a
    // further rounding.
    double gameTime;
    // keyDown holds only for the frame of the press, keyHeld for as long as the key is down; a
    // one-frame press sets both in the same frame.
    bool keyDown, keyHeld;
    float h, v;
};

// Records, in OnFrame, the frame's clock, key W and the stick; counts the taps bound to it.
struct ScriptProbe : Component {
    // Set only on the scene's main probe. The probes that AddButton makes leave it unset, and
    // OnFrame then records 0 for both axes.
    Ref<Joystick> stick;
    std::vector<Seen> frames;
    std::vector<std::string> taps;  // "<tag>@<frame>"
    std::string tag;
    void OnFrame() override {
        const Joystick* j = stick.Get();
        // The braces fill Seen by position, so this order has to follow the order of its fields.
        frames.push_back({Time::FrameCount(), Time::GameTime(), Input::GetKeyDown(Key::W),
                          Input::GetKey(Key::W), j ? j->Horizontal() : 0.0f,
                          j ? j->Vertical() : 0.0f});
    }
    // Reached by name through a button's onClick. The frame count is read when the click is
    // delivered, so the number tells in which frame the tap took effect.
    void Hit() { taps.push_back(tag + "@" + std::to_string(Time::FrameCount())); }
};

// Each ScriptScene calls this, and the static flag keeps the component from being registered a
// second time in the shared registry.
void RegisterProbe() {
    static bool done = false;
    if (done) return;
    done = true;
    // The name "Hit" must match the one AddButton writes into onClick.method, or the click does
    // not find the probe.
    Registry::Instance().Component<ScriptProbe>("ScriptProbe").Method("Hit", &ScriptProbe::Hit);
}

// A scene with buttons bound to probes and a stick, driven frame by frame as the app does:
// Input::BeginFrame, the script in the input hook, the scene's frame.
struct ScriptScene {
    // This name appears word for word in the expected error texts below.
    Scene scene{"ScriptScene"};
    // The scene makes these objects and nothing here deletes them, so the pointers are good only
    // as long as the scene is.
    SceneObject* ui;
    Joystick* stick;
    // Watches the clock, key W and the stick. It is not in tapsOf, so AllTaps leaves it out.
    ScriptProbe* probe;

    // The clock is reset before the first frame, so script times count from zero and the first
    // frame is number 1 in the expected values.
    ScriptScene() {
        RegisterProbe();
        Time::Reset();
        Input::Reset();
        ui = scene.CreateObject("Canvas");
        stick = scene.CreateObject("Stick", &ui->GetTransform())->AddComponent<Joystick>();
        SceneObject* p = scene.CreateObject("Probe");
        probe = p->AddComponent<ScriptProbe>();
        probe->stick = stick;
    }
    // Keys or pad state that a script leaves pressed would otherwise carry over into the next
    // test.
    ~ScriptScene() { Input::Reset(); }

    // A button named `name` whose click records "<tag>@<frame>" on a probe of its own object.
    Button* AddButton(const std::string& name, const std::string& tag,
                      SceneObject* parent = nullptr) {
        // Without a parent the button goes under the canvas, which gives it a path such as
        // Canvas/Locked.
        SceneObject* o = scene.CreateObject(name, &(parent ? parent : ui)->GetTransform());
        auto* b = o->AddComponent<Button>();
        auto* receiver = o->AddComponent<ScriptProbe>();
        receiver->tag = tag;
        // The target is the button's own object, which is why the receiving probe has to sit on
        // that same object.
        b->onClick.target.Reset(o);
        b->onClick.method = "Hit";
        tapsOf.push_back(receiver);
        return b;
    }
    // Joins the taps button by button in the order the buttons were added, not by time. The frame
    // number in each entry is what tells when it came.
    std::vector<std::string> AllTaps() const {
        std::vector<std::string> out;
        for (const ScriptProbe* p : tapsOf) out.insert(out.end(), p->taps.begin(), p->taps.end());
        return out;
    }
    // dt is what the clock really moves by; knownFrameTime is what the script is told beforehand.
    // They differ only when a test passes 0 to stand for a frame whose length is not known yet.
    void Frame(InputScript& script, float dt, float knownFrameTime) {
        // Opens the new input frame before the script adds to it, so that a key press belongs to
        // the frame RunFrame is about to show to the components.
        Input::BeginFrame();
        // The clock moves only in RunFrame. Time::GameTime() would still show the previous frame
        // here, and lines would fire one frame late.
        script.Fire(&scene, UpcomingGameTime(knownFrameTime));
        scene.RunFrame(dt);
        scene.EndFrame();
    }
    void Frames(InputScript& script, int n, float dt) {
        for (int i = 0; i < n; ++i) Frame(script, dt, dt);
    }
    std::vector<ScriptProbe*> tapsOf;
};

// Uses EXPECT because the ASSERT macros cannot be used in a function that returns a value. After a
// failed parse the test goes on with an empty script.
InputScript MustParse(const std::string& text) {
    InputScript s;
    std::string error;
    EXPECT_TRUE(InputScript::Parse(text, s, &error)) << text << "\n" << error;
    return s;
}

}  // namespace

// Runs a table of one-line scripts and compares every parsed field. Fields a command does not use
// are expected to keep their defaults: an empty target, 0 for both axes and Key::Unknown.
TEST(InputScript, ParsesEachCommand) {
    struct Case {
        const char* line;
        ScriptCommand command;
        double time;
        // The button's name or path for a tap, the text itself for type.
        const char* target;
        float h, v;
        Key key;
    };
    // A # starts a comment only after a blank and outside quotes: "Button#2" keeps it,
    // "StartButton   # the path" loses it along with the blanks before it, and in the quoted text
    // "a #1" stays whole.
    const Case cases[] = {
        {"0.5 tap StartButton", ScriptCommand::Tap, 0.5, "StartButton", 0, 0, Key::Unknown},
        {"0 tap Start Button", ScriptCommand::Tap, 0.0, "Start Button", 0, 0, Key::Unknown},
        {"2 tap Canvas/Start/StartButton   # the path", ScriptCommand::Tap, 2.0,
         "Canvas/Start/StartButton", 0, 0, Key::Unknown},
        {"1.25 tap Button#2", ScriptCommand::Tap, 1.25, "Button#2", 0, 0, Key::Unknown},
        {"\t1.0\tstick\t0.0\t1.0", ScriptCommand::Stick, 1.0, "", 0.0f, 1.0f, Key::Unknown},
        {"1 stick -1 -0.25", ScriptCommand::Stick, 1.0, "", -1.0f, -0.25f, Key::Unknown},
        {"3.0 stick release", ScriptCommand::StickRelease, 3.0, "", 0, 0, Key::Unknown},
        {"2.0 key W", ScriptCommand::Key, 2.0, "", 0, 0, Key::W},
        {"2 keydown Up", ScriptCommand::KeyDown, 2.0, "", 0, 0, Key::Up},
        {"2 keyup Space", ScriptCommand::KeyUp, 2.0, "", 0, 0, Key::Space},
        {"1e1 key F3", ScriptCommand::Key, 10.0, "", 0, 0, Key::F3},
        {"1 type Ann", ScriptCommand::Type, 1.0, "Ann", 0, 0, Key::Unknown},
        {"1 type Анна Ли   # a comment", ScriptCommand::Type, 1.0, "Анна Ли", 0, 0, Key::Unknown},
        {"1 type \"  Ann  \"", ScriptCommand::Type, 1.0, "  Ann  ", 0, 0, Key::Unknown},
        {"1 type \"a #1 \\\"b\\\" \\\\\" # note", ScriptCommand::Type, 1.0, "a #1 \"b\" \\", 0, 0,
         Key::Unknown},
        {"1 type 😀x", ScriptCommand::Type, 1.0, "😀x", 0, 0, Key::Unknown},
        {"4 hide", ScriptCommand::Hide, 4.0, "", 0, 0, Key::Unknown},
        {"5 show   # back", ScriptCommand::Show, 5.0, "", 0, 0, Key::Unknown},
        {"1 pad stick 0.5 -1", ScriptCommand::PadStick, 1.0, "", 0.5f, -1.0f, Key::Unknown},
        {"1 pad stick release", ScriptCommand::PadStickRelease, 1.0, "", 0, 0, Key::Unknown},
    };
    // Pad buttons by name.
    const std::pair<const char*, GamepadButton> pads[] = {
        {"0 pad A", GamepadButton::A},          {"0 pad Start", GamepadButton::Start},
        {"0 pad DPadDown", GamepadButton::DPadDown},
        {"0 pad RightShoulder   # R1", GamepadButton::RightShoulder},
    };
    // Pad buttons have a table of their own because they land in padButton and not in key.
    for (const auto& [line, button] : pads) {
        InputScript s = MustParse(line);
        ASSERT_EQ(s.Lines().size(), 1u) << line;
        EXPECT_EQ(s.Lines()[0].command, ScriptCommand::Pad) << line;
        EXPECT_EQ(s.Lines()[0].padButton, button) << line;
        EXPECT_TRUE(s.UsesPad());
    }
    // The on-screen stick is not the pad, so a script with only keys and plain stick lines needs
    // none.
    EXPECT_FALSE(MustParse("0 key W\n1 stick 1 0").UsesPad());
    for (const Case& c : cases) {
        InputScript s = MustParse(c.line);
        // Stops the test here if the count is wrong, since the checks below read the first line
        // without looking.
        ASSERT_EQ(s.Lines().size(), 1u) << c.line;
        const ScriptLine& l = s.Lines()[0];
        EXPECT_EQ(l.command, c.command) << c.line;
        // Compared exactly: the parser has to give the same double as the C++ literal, so "1e1" is
        // 10.0.
        EXPECT_EQ(l.time, c.time) << c.line;
        EXPECT_EQ(l.target, c.target) << c.line;
        EXPECT_EQ(l.h, c.h) << c.line;
        EXPECT_EQ(l.v, c.v) << c.line;
        EXPECT_EQ(l.key, c.key) << c.line;
        EXPECT_EQ(l.lineNumber, 1) << c.line;
    }
}

// Compares the whole message, so changing any wording in the parser means changing this table too.
// A time may carry no sign at all: '+1' is refused just like '-1'.
TEST(InputScript, RefusesABadLineWithItsNumberAndWhatIsWrong) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"tap StartButton", "line 1: 'tap' is not a time (game seconds, a number >= 0)"},
        {"-1 tap A", "line 1: '-1' is not a time (game seconds, a number >= 0)"},
        {"+1 tap A", "line 1: '+1' is not a time (game seconds, a number >= 0)"},
        {"0.5s tap A", "line 1: '0.5s' is not a time (game seconds, a number >= 0)"},
        {"nan tap A", "line 1: 'nan' is not a time (game seconds, a number >= 0)"},
        {"inf tap A", "line 1: 'inf' is not a time (game seconds, a number >= 0)"},
        {"1", "line 1: a time without a command (expected tap, stick, key, keydown, keyup, type, pad, hide or show)"},
        {"1 # only a comment after the time",
         "line 1: a time without a command (expected tap, stick, key, keydown, keyup, type, pad, hide or show)"},
        {"1 click A", "line 1: unknown command 'click' (expected tap, stick, key, keydown, keyup, type, pad, hide or show)"},
        {"1 Tap A", "line 1: unknown command 'Tap' (expected tap, stick, key, keydown, keyup, type, pad, hide or show)"},
        {"1 tap", "line 1: tap needs the name of a control"},
        {"1 tap   # no name", "line 1: tap needs the name of a control"},
        {"1 stick", "line 1: stick takes two values H V in -1..1, or 'release'; found 0 values"},
        {"1 stick 0.5", "line 1: stick takes two values H V in -1..1, or 'release'; found 1 value"},
        {"1 stick 0 0 0",
         "line 1: stick takes two values H V in -1..1, or 'release'; found 3 values"},
        {"1 stick release 0", "line 1: stick release takes nothing after it"},
        {"1 stick x 0", "line 1: stick value 'x' is not a number"},
        {"1 stick 0 nan", "line 1: stick value 'nan' is not a number"},
        {"1 stick 1.5 0", "line 1: stick value '1.5' is outside -1..1"},
        {"1 stick 0 -1.01", "line 1: stick value '-1.01' is outside -1..1"},
        {"1 key", "line 1: key needs a key name (W, Space, F3, Up ...)"},
        {"1 key w", "line 1: 'w' is not a key name (W, Space, F3, Up ...)"},
        {"1 key Unknown", "line 1: 'Unknown' is not a key name (W, Space, F3, Up ...)"},
        {"1 keydown W S", "line 1: keydown takes one key name; found 2"},
        {"1 keyup", "line 1: keyup needs a key name (W, Space, F3, Up ...)"},
        {"1 type", "line 1: type needs the text to type"},
        {"1 type \"\"", "line 1: type needs the text to type"},
        {"1 type \"Ann", "line 1: the quoted text has no closing '\"'"},
        {"1 type \"Ann\" x", "line 1: nothing may follow the quoted text"},
        {"1 type \"a\\nb\"", "line 1: in a quoted text a backslash goes before '\"' or '\\' only"},
        {"1 type \xC3\x28", "line 1: the text to type is not valid UTF-8"},
        {"1 hide now", "line 1: hide takes nothing after it"},
        {"1 show 1", "line 1: show takes nothing after it"},
        {"1 pad", "line 1: pad needs a button (A, B, Start, DPadUp ...) or 'stick H V' or 'stick release'"},
        {"1 pad a", "line 1: 'a' is not a pad button (A, B, X, Y, Back, Start, LeftShoulder, "
                    "RightShoulder, LeftStick, RightStick, DPadUp, DPadDown, DPadLeft, DPadRight)"},
        {"1 pad A B", "line 1: pad takes one button name; found 2"},
        {"1 pad stick 1", "line 1: pad stick takes two values H V in -1..1, or 'release'"},
        {"1 pad stick release now", "line 1: pad stick release takes nothing after it"},
        {"1 pad stick 0 -2", "line 1: pad stick value '-2' is outside -1..1"},
        {"1 pad stick x 0", "line 1: pad stick value 'x' is not a number"},
        // Numbers count every line of the file, blank and comment lines included.
        {"# start\n\n0.5 tap A\r\n\n1 stick 2 0\n", "line 5: stick value '2' is outside -1..1"},
        {"1 tap A\n2 tap B\n1.5 tap C",
         "line 3: time 1.5 is before the 2 of line 2; lines go in time order"},
        {"1 tap A\n# 0.5 tap B\n\n0.99 key W",
         "line 4: time 0.99 is before the 1 of line 1; lines go in time order"},
    };
    for (const Case& c : cases) {
        InputScript s;
        std::string error;
        EXPECT_FALSE(InputScript::Parse(c.text, s, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        // In the time-order cases good lines come before the bad one, so this also shows that
        // lines already read are dropped.
        EXPECT_TRUE(s.Lines().empty()) << "nothing of a refused script is kept: " << c.text;
    }
}

TEST(InputScript, SkipsBlankAndCommentLinesAndKeepsFileOrderAndNumbers) {
    // The first three bytes are a UTF-8 byte order mark. It has to be skipped, or the first line
    // would not begin with its # and would be read as a command. Both line endings are mixed on
    // purpose to show that either works.
    InputScript s = MustParse(
        "\xEF\xBB\xBF# a script\r\n"
        "\r\n"
        "   # indented comment\n"
        "0.5 tap A\r\n"
        "0.5 tap B   # same time, after A\n"
        "\t\n"
        "1 key W");
    ASSERT_EQ(s.Lines().size(), 3u);
    EXPECT_EQ(s.Lines()[0].target, "A");
    EXPECT_EQ(s.Lines()[0].lineNumber, 4);
    EXPECT_EQ(s.Lines()[1].target, "B");
    EXPECT_EQ(s.Lines()[1].lineNumber, 5);
    EXPECT_EQ(s.Lines()[2].lineNumber, 7);
    // A script without commands is valid and simply has no lines.
    EXPECT_TRUE(MustParse("").Lines().empty());
    EXPECT_TRUE(MustParse("\n\n# nothing\n").Lines().empty());
}

TEST(InputScript, LoadNamesTheFile) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / "ballarena-script-test";
    // Does not fail when the directory is still there from an earlier run.
    std::filesystem::create_directories(dir);
    const std::string good = (dir / "good.txt").string(), bad = (dir / "bad.txt").string();
    // The temporary stream closes at the end of the statement, so the text is on disk before Load
    // reads it.
    std::ofstream(good) << "0.5 tap StartButton\n1 stick 0 1\n";
    std::ofstream(bad) << "0.5 tap StartButton\n1 stick 0\n";
    InputScript s;
    std::string error;
    EXPECT_TRUE(InputScript::Load(good, s, &error)) << error;
    EXPECT_EQ(s.Lines().size(), 2u);
    EXPECT_FALSE(InputScript::Load(bad, s, &error));
    EXPECT_EQ(error,
              bad + ": line 2: stick takes two values H V in -1..1, or 'release'; found 1 value");
    // The expected reason is the system's own text for a file that does not exist.
    EXPECT_FALSE(InputScript::Load((dir / "missing.txt").string(), s, &error));
    EXPECT_EQ(error,
              (dir / "missing.txt").string() + ": cannot read it: No such file or directory");
    // A directory opens like a file on Linux and reads as empty, which once passed for an empty
    // script.
    EXPECT_FALSE(InputScript::Load(dir.string(), s, &error));
    EXPECT_EQ(error, dir.string() + ": cannot read it: it is a directory");
    // The same script object held two lines after the good load, so a failed load must also clear
    // what was there before.
    EXPECT_TRUE(s.Lines().empty());
    std::filesystem::remove_all(dir);
}

// The prediction must equal the clock to the last bit, so it has to do the same arithmetic in the
// same precision. At scale 0 the clock stands still and the prediction has to stand still with it.
TEST(InputScript, UpcomingGameTimeIsTheClockTheFrameWillShow) {
    const float deltas[] = {1.0f / 60.0f, 0.1f, 0.7f, 0.02f};
    const float scales[] = {1.0f, 0.5f, 0.0f};
    for (float dt : deltas)
        for (float scale : scales) {
            Time::Reset();
            Time::SetTimeScale(scale);
            // Many frames in a row let rounding errors add up, which a single frame would not
            // show.
            for (int i = 0; i < 50; ++i) {
                // Has to be asked before Time::BeginFrame, which moves the clock the prediction
                // starts from.
                const double predicted = UpcomingGameTime(dt);
                Time::BeginFrame(dt);
                ASSERT_EQ(predicted, Time::GameTime())
                    << "dt " << dt << " scale " << scale << " frame " << i;
            }
        }
    // The last pass leaves the time scale at 0, so the clock is reset for whatever test comes
    // next.
    Time::Reset();
}

// Each line fires in the first frame whose own clock has reached its time, even where the
// summed float frame times land a hair short (0.7f < 0.7; 0.1f x 3 = 0.3000000045 but 0.7f x 2 =
// 1.3999999761).
TEST(InputScript, EachLineFiresInTheFirstFrameWhoseClockReachesIt) {
    struct Case {
        float dt;
        double time;
        std::uint64_t frame;  // 1-based frame count in which the tap is seen
    };
    // With frames of 1/60, time 0.51 falls at 30.6 frames and so waits for frame 31. Time 0.50001
    // is only just past frame 5's clock of about 0.5, yet must wait for frame 6, so any slack in
    // the comparison has to stay below that gap.
    const Case cases[] = {
        {0.1f, 0.0, 1},       {0.1f, 0.05, 1},      {0.1f, 0.1, 1},        {0.1f, 0.5, 5},
        {0.1f, 0.50001, 6},   {0.7f, 0.7, 1},       {0.7f, 1.4, 2},        {0.7f, 1.41, 3},
        {1.0f / 60, 0.5, 30}, {1.0f / 60, 1.0, 60}, {1.0f / 60, 0.51, 31},
    };
    for (const Case& c : cases) {
        ScriptScene s;
        s.AddButton("B", "b");
        // std::to_string writes six decimals, so the times in the table must not need more:
        // 0.50001 becomes "0.500010".
        InputScript script = MustParse(std::to_string(c.time) + " tap B");
        // The three extra frames would show a line that fires twice.
        s.Frames(script, static_cast<int>(c.frame) + 3, c.dt);
        const std::vector<std::string> want = {"b@" + std::to_string(c.frame)};
        EXPECT_EQ(s.AllTaps(), want) << "dt " << c.dt << " line at " << c.time;
        // The frame it fired in shows a clock at or past the line, the one before does not.
        const auto& f = s.probe->frames;
        ASSERT_GE(f.size(), c.frame);
        // Frame n is stored at index n - 1. The small slack lets 0.7f, which is a little under
        // 0.7, count as having reached 0.7.
        EXPECT_GE(f[c.frame - 1].gameTime + 1e-6, c.time);
        // The first frame has none before it to compare with.
        if (c.frame > 1) {
            EXPECT_LT(f[c.frame - 2].gameTime + 1e-6, c.time);
        }
    }
}

TEST(InputScript, LinesOfOneFrameFireInFileOrderAndLaterOnesWait) {
    ScriptScene s;
    s.AddButton("A", "a");
    s.AddButton("B", "b");
    s.AddButton("C", "c");
    InputScript script = MustParse("0.2 tap B\n0.2 tap A\n0.25 tap C\n0.3 tap A\n5 tap B");
    s.Frames(script, 4, 0.1f);
    // Frame 2's clock reaches 0.2 (B, then A, as the file says); frame 3's reaches 0.25 and 0.3.
    EXPECT_EQ(s.tapsOf[1]->taps, (std::vector<std::string>{"b@2"}));
    // tapsOf follows the order of the AddButton calls, so index 0 is A and index 1 is B.
    EXPECT_EQ(s.tapsOf[0]->taps, (std::vector<std::string>{"a@2", "a@3"}));
    EXPECT_EQ(s.tapsOf[2]->taps, (std::vector<std::string>{"c@3"}));
    // Four frames bring the clock to 0.4, so the four lines up to 0.3 have fired and the one at 5
    // is still waiting.
    EXPECT_EQ(script.FiredCount(), 4u);
    EXPECT_FALSE(script.Finished());
}

TEST(InputScript, WithoutAKnownFrameTimeALineFiresAtMostOneFrameLate) {
    ScriptScene s;
    s.AddButton("B", "b");
    InputScript script = MustParse("0.5 tap B\n0.55 tap B");
    // With 0 as the known frame time the script sees only the clock of the frame before. Time 0.55
    // is passed by frame 6's clock of 0.6, so its tap comes in frame 7.
    for (int i = 0; i < 10; ++i) s.Frame(script, 0.1f, 0.0f);
    // 0.5 is reached by frame 5's clock; a window knows that only from frame 6 on.
    EXPECT_EQ(s.AllTaps(), (std::vector<std::string>{"b@6", "b@7"}));
}

// Gives one line for each way a tap can fail, and one that succeeds among them. A target with a
// slash is looked up as a path and has its own messages, apart from those for a plain name.
TEST(InputScript, ATapOnAControlThatCannotTakeItLogsOneLineAndTheRunGoesOn) {
    ScriptScene s;
    Button* hidden = s.AddButton("Hidden", "hidden");
    hidden->GetObject().SetActive(false);
    Button* locked = s.AddButton("Locked", "locked");
    locked->interactable = false;
    // The panel has no button of its own, which is what the Canvas/Panel line needs.
    SceneObject* panel = s.scene.CreateObject("Panel", &s.ui->GetTransform());
    // The unusable one of the two is added first, so simply taking the first match by name would
    // fail the test.
    s.AddButton("Start", "first", panel)->GetObject().SetActive(false);
    s.AddButton("Start", "second", panel);
    InputScript script = MustParse(
        "0 tap Missing\n"
        "0 tap Hidden\n"
        "0 tap Locked\n"
        "0 tap Canvas/Nope\n"
        "0 tap Canvas/Panel\n"
        "0 tap Start\n"
        "0 tap Canvas/Locked\n"
        "0.1 key W");
    LogCapture log;
    s.Frames(script, 2, 0.1f);
    EXPECT_EQ(
        log.Errors(),
        (std::vector<std::string>{
            "input script line 1 (0 tap Missing): no button named 'Missing' in the scene "
            "'ScriptScene'",
            "input script line 2 (0 tap Hidden): the button 'Hidden' is not active",
            "input script line 3 (0 tap Locked): the button 'Locked' is not interactable",
            "input script line 4 (0 tap Canvas/Nope): no object at the path 'Canvas/Nope'",
            "input script line 5 (0 tap Canvas/Panel): the object 'Canvas/Panel' has no button",
            "input script line 7 (0 tap Canvas/Locked): the button 'Canvas/Locked' is not "
            "interactable",
        }));
    // Of two buttons of one name the usable one takes the tap.
    EXPECT_EQ(s.AllTaps(), (std::vector<std::string>{"second@1"}));
    // A line that fails still counts as fired, so all eight are counted and the six failures are a
    // part of them. Finished depends on this, or one bad line would hold up the script for good.
    EXPECT_EQ(script.FiredCount(), 8u);
    EXPECT_EQ(script.FailedCount(), 6u);
    EXPECT_TRUE(script.Finished());
    // The line after the failures still fired: W went down in frame 1 (clock 0.1).
    ASSERT_EQ(s.probe->frames.size(), 2u);
    EXPECT_TRUE(s.probe->frames[0].keyDown);
}

TEST(InputScript, StickLinesHoldTheStickUntilReleased) {
    ScriptScene s;
    InputScript script = MustParse("0.1 stick 0.0 1.0\n0.3 stick -0.5 0.25\n0.5 stick release");
    s.Frames(script, 6, 0.1f);
    const auto& f = s.probe->frames;
    ASSERT_EQ(f.size(), 6u);
    // The lines fall into frames 1, 3 and 5, and the frames between repeat the last value. All
    // these numbers are exact in a float, so they can be compared with EXPECT_EQ.
    const float want[6][2] = {{0, 1}, {0, 1}, {-0.5f, 0.25f}, {-0.5f, 0.25f}, {0, 0}, {0, 0}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(f[i].h, want[i][0]) << "frame " << i + 1;
        EXPECT_EQ(f[i].v, want[i][1]) << "frame " << i + 1;
    }
    // Release takes the override off the stick; it does not merely hold it at zero.
    EXPECT_FALSE(s.stick->IsOverridden());
}

TEST(InputScript, StickLinesReachAStickThatIsNotShownYet) {
    ScriptScene s;
    // An inactive stick is still found, whereas a tap on an inactive button is an error.
    s.stick->GetObject().SetActive(false);
    InputScript script = MustParse("0 stick 1 0");
    s.Frames(script, 1, 0.1f);
    EXPECT_TRUE(s.stick->IsOverridden());
    EXPECT_EQ(s.stick->Horizontal(), 1.0f);
}

// Builds a bare scene because ScriptScene always has a stick, and so does the resets itself.
TEST(InputScript, AStickLineWithoutAStickLogsAndGoesOn) {
    Time::Reset();
    Input::Reset();
    Scene scene("Bare");
    InputScript script = MustParse("0 stick 1 0\n0 stick release\n0 key W");
    LogCapture log;
    Input::BeginFrame();
    script.Fire(&scene, UpcomingGameTime(0.1f));
    EXPECT_EQ(log.Errors(),
              (std::vector<std::string>{
                  "input script line 1 (0 stick 1 0): the scene 'Bare' has no on-screen stick",
                  "input script line 2 (0 stick release): the scene 'Bare' has no on-screen stick",
              }));
    // No frame has run here, so the key press reaches Input within Fire itself, and the two failed
    // lines before it did not stop it.
    EXPECT_TRUE(Input::GetKeyDown(Key::W));
    Input::Reset();
}

TEST(InputScript, KeyPressesAreDownInTheirFrameAndHoldsLastUntilReleased) {
    ScriptScene s;
    InputScript script = MustParse("0.1 key W\n0.3 keydown W\n0.5 keyup W");
    s.Frames(script, 6, 0.1f);
    const auto& f = s.probe->frames;
    ASSERT_EQ(f.size(), 6u);
    // The press at 0.1 is down and held in frame 1 only. The keydown at 0.3 is down in frame 3 and
    // held through frame 4, and the keyup at 0.5 already shows as not held in frame 5.
    const bool down[6] = {true, false, true, false, false, false};
    const bool held[6] = {true, false, true, true, false, false};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(f[i].keyDown, down[i]) << "frame " << i + 1;
        EXPECT_EQ(f[i].keyHeld, held[i]) << "frame " << i + 1;
    }
}

// Pad lines headless: slot 0 of Input, a tapped button down for its one frame, the stick as a
// real pad's reader would make of it (past the dead zone).
TEST(InputScript, PadLinesPressTheButtonForAFrameAndHoldTheStick) {
    ScriptScene s;
    InputScript script = MustParse("0.1 pad A\n0.2 pad stick 1 0\n0.3 pad stick 0.1 0\n"
                                   "0.4 pad stick 0.6 0.8\n0.5 pad stick release");
    struct Frame {
        bool aDown, aHeld;
        Vector2 stick;
    };
    std::vector<Frame> seen;
    for (int i = 0; i < 5; ++i) {
        s.Frame(script, 0.1f, 0.1f);
        // Read after the frame has run: the input state stays as it is until the next
        // Input::BeginFrame.
        seen.push_back({Input::GetGamepadButtonDown(GamepadButton::A),
                        Input::GetGamepadButton(GamepadButton::A), Input::GamepadLeftStick()});
    }
    // The pad still counts as connected after its stick has been released.
    EXPECT_EQ(Input::GamepadCount(), 1);
    EXPECT_TRUE(seen[0].aDown && seen[0].aHeld);
    EXPECT_FALSE(seen[1].aDown || seen[1].aHeld) << "a tap lasts one frame";
    EXPECT_EQ(seen[1].stick.x, 1.0f);
    EXPECT_EQ(seen[2].stick.x, 0.0f) << "inside the dead zone";
    // The vector 0.6, 0.8 has length 1, so scaling past the dead zone must leave it unchanged. The
    // tolerance allows for the rounding in that scaling.
    EXPECT_NEAR(seen[3].stick.x, 0.6f, 1e-5f) << "full deflection stays full, its direction kept";
    EXPECT_NEAR(seen[3].stick.y, 0.8f, 1e-5f);
    EXPECT_EQ(seen[4].stick, (Vector2{0, 0}));
}

// With a pad of its own (a window's virtual pad), the lines go there and not into Input; a tap's
// release comes a frame later, since a real pad's events only arrive with the next poll.
TEST(InputScript, PadLinesGoToThePadGiven) {
    // Writes down each call in order, so the test can compare the sequence and not just the final
    // state.
    struct Log final : ScriptPad {
        std::vector<std::string> calls;
        void SetButton(GamepadButton b, bool down) override {
            calls.push_back(std::string(GamepadButtonName(b)) + (down ? " down" : " up"));
        }
        void SetStick(Vector2 raw) override {
            // Cuts "0.500000" to "0.50". A negative value would lose a decimal to its sign.
            calls.push_back("stick " + std::to_string(raw.x).substr(0, 4) + " " +
                            std::to_string(raw.y).substr(0, 4));
        }
    } pad;
    ScriptScene s;
    InputScript script = MustParse("0.1 pad B\n0.1 pad stick 0.5 0\n0.2 pad Start\n");
    // The script calls this pad in later frames, so the pad has to exist for as long as the script
    // is fired.
    script.SetPad(&pad);
    s.Frames(script, 2, 0.1f);
    // The release of B comes in frame 2 ahead of that frame's own lines, so one button is up
    // before the next goes down.
    EXPECT_EQ(pad.calls, (std::vector<std::string>{"B down", "stick 0.50 0.00", "B up",
                                                   "Start down"}));
    // No line is left for this frame, yet the release still comes, so Fire must go on being called
    // after the last line has fired.
    s.Frames(script, 1, 0.1f);
    EXPECT_EQ(pad.calls.back(), "Start up");
    EXPECT_EQ(Input::GamepadCount(), 0);
}

TEST(InputScript, RewindPlaysItAgain) {
    ScriptScene s;
    s.AddButton("B", "b");
    InputScript script = MustParse("0 tap B");
    s.Frames(script, 2, 0.1f);
    EXPECT_TRUE(script.Finished());
    // Only the script goes back to its start, not the clock. The line at 0 is then due at once and
    // its second tap lands in frame 3.
    script.Rewind();
    EXPECT_EQ(script.FiredCount(), 0u);
    s.Frames(script, 1, 0.1f);
    EXPECT_EQ(s.AllTaps(), (std::vector<std::string>{"b@1", "b@3"}));
}

TEST(InputScript, TypedTextGoesIntoTheFocusedFieldWithinItsLimit) {
    ScriptScene s;
    auto* field = s.scene.CreateObject("Field", &s.ui->GetTransform())->AddComponent<InputField>();
    // The text of the second line takes four of the five places, which leaves room for one more
    // character.
    field->characterLimit = 5;
    InputScript script = MustParse(
        "0 type nobody listens\n"
        "0.2 type \"  Аn\"\n"
        "0.3 type 😀😀😀\n");
    LogCapture log;
    s.Frames(script, 1, 0.1f);
    // Nothing has the focus yet: the text goes nowhere, one error line.
    EXPECT_EQ(field->GetText(), "");
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{
                                "input script line 1 (0 type nobody listens): no text field has "
                                "the keyboard focus"}));
    // The focus is given only after the first frame, so the first line fails and the later two
    // find the field.
    s.scene.System<UiSystem>().Focus(field);
    s.Frames(script, 3, 0.1f);
    // Blanks kept; the limit counts characters, so one emoji of three fits.
    EXPECT_EQ(field->GetText(), "  Аn😀");
    EXPECT_EQ(script.FiredCount(), 3u);
    // Text cut short by the limit is not a failure; only the line typed without a focused field
    // counts.
    EXPECT_EQ(script.FailedCount(), 1u);
}

TEST(InputScript, HideAndShowRaiseTheWindowsEventsInOrder) {
    WindowEvents::ResetState();
    std::vector<std::string> seen;
    // The callback writes into seen by reference, so it is unsubscribed below before seen goes
    // away.
    const int id = WindowEvents::Subscribe(
        [&](const WindowEvent& e) { seen.push_back(WindowEventName(e.kind)); });
    InputScript s = MustParse("1 hide\n1 show\n2 hide\n");
    // Both lines at time 1 fire in this one call, so the two events must come out in file order.
    s.Fire(nullptr, 1.0);
    EXPECT_EQ(seen, (std::vector<std::string>{"hidden", "shown"}));
    EXPECT_TRUE(WindowEvents::Visible());
    s.Fire(nullptr, 2.0);
    EXPECT_FALSE(WindowEvents::Visible());
    EXPECT_EQ(s.FailedCount(), 0u) << "no scene is needed to hide the game";
    WindowEvents::Unsubscribe(id);
    // The script ends with the window hidden, and that state would otherwise reach later tests.
    WindowEvents::ResetState();
}
