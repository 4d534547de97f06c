// Recordings: the file reads back exactly what was written, a damaged file is refused naming its
// line, the recorder keeps only what the window's feed injected, and applying recorded
// injections leaves the input state the original calls left.

#include "engine/app/Replay.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/input/Input.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

// Builds an input event. The text goes into the event's own text field beside the injection, not
// into input.text, and that is the field ExpectSameEvent compares.
ReplayEvent In(Injection j, std::string text = {}) {
    ReplayEvent e;
    e.input = j;
    e.text = std::move(text);
    return e;
}

// Builds a window event and leaves the input half at its defaults; ExpectSameEvent returns before
// it would look at that half.
ReplayEvent Win(WindowEventKind k, int w = 0, int h = 0) {
    ReplayEvent e;
    e.isWindow = true;
    e.window = {k, w, h};
    return e;
}

// Every kind of event, with values that do not survive a careless float format.
Recording Sample() {
    Recording r;
    // All 64 bits are set, so a reader that goes through a signed integer or a double cannot give
    // this value back.
    r.seed = 18446744073709551615ull;  // the largest seed
    r.scene = "Level";
    r.autopilot = true;
    // One sixtieth has no exact binary or short decimal form. A float needs up to nine significant
    // digits to come back bit for bit, so a writer that stops at six would fail here.
    r.frameTime = 1.0f / 60.0f;
    r.screenWidth = 1920;
    r.screenHeight = 1080;
    r.pixelScale = 1.5f;
    // A hash sign, nested quotes, a backslash and double spaces: the script lines must survive the
    // file's own quoting unchanged, comment included.
    r.script = {"0.5 tap StartButton   # a comment", "6 type \"  Ann \\\" \""};
    r.deltas = {1.0f / 60.0f, 0.1f, 0.0333333f};
    // The values sit where a format tends to lose something: a text with a quote, a line break, a
    // backslash and characters of two and four UTF-8 bytes, a finger id too large for 32 bits, a
    // tiny float, and the float just below 720.
    r.events = {
        Win(WindowEventKind::Shown, 1920, 1080),
        In({.kind = InjectionKind::MousePosition, .value = {640.25f, 0.1f}}),
        In({.kind = InjectionKind::MouseButton, .code = 0, .down = true}),
        In({.kind = InjectionKind::KeyDown, .code = static_cast<int>(Key::W)}),
        In({.kind = InjectionKind::Text}, "Ж \"q\"\n\\ 😀"),
        // frame 1 has no events
        In({.kind = InjectionKind::KeyUp, .code = static_cast<int>(Key::W)}),
        In({.kind = InjectionKind::MouseButton, .code = 2, .down = false}),
        In({.kind = InjectionKind::MouseScroll, .value = {0, -1}}),
        In({.kind = InjectionKind::MousePresent, .down = false}),
        In({.kind = InjectionKind::Touch,
            .sub = static_cast<int>(TouchPhase::Moved),
            .fingerId = -9000000000,
            .value = {1e-7f, 719.99994f}}),
        In({.kind = InjectionKind::GamepadConnected, .code = 3, .down = true}),
        In({.kind = InjectionKind::GamepadButton,
            .code = 3,
            .sub = static_cast<int>(GamepadButton::DPadRight),
            .down = true}),
        In({.kind = InjectionKind::GamepadStick, .code = 3, .value = {-0.70710677f, 1}}),
        In({.kind = InjectionKind::ReleaseAll}),
        Win(WindowEventKind::Hidden, 1920, 1080),
        Win(WindowEventKind::Resized, 800, 600),
        Win(WindowEventKind::CloseRequested, 800, 600),
    };
    // Each entry is the index one past the frame's last event, so it is also where the next frame
    // starts. Frame 0 owns events 0 to 4, frame 1 owns none because its end repeats 5, and frame 2
    // owns the rest.
    r.frameEnd = {5, 5, r.events.size()};
    return r;
}

// Uses EXPECT checks throughout, so one run reports every field that differs in an event instead
// of stopping at the first.
void ExpectSameEvent(const ReplayEvent& a, const ReplayEvent& b, std::size_t i) {
    // A failure below would point at this helper alone; the trace adds which event of the
    // recording it was.
    SCOPED_TRACE("event " + std::to_string(i));
    EXPECT_EQ(a.isWindow, b.isWindow);
    if (a.isWindow) {
        EXPECT_EQ(a.window.kind, b.window.kind);
        EXPECT_EQ(a.window.width, b.window.width);
        EXPECT_EQ(a.window.height, b.window.height);
        return;
    }
    EXPECT_EQ(a.input.kind, b.input.kind);
    EXPECT_EQ(a.input.code, b.input.code);
    EXPECT_EQ(a.input.sub, b.input.sub);
    EXPECT_EQ(a.input.down, b.input.down);
    EXPECT_EQ(a.input.fingerId, b.input.fingerId);
    EXPECT_EQ(a.input.value.x, b.input.value.x);  // exactly: the replay must not drift
    EXPECT_EQ(a.input.value.y, b.input.value.y);
    EXPECT_EQ(a.text, b.text);
}

TEST(ReplayFile, ReadsBackExactlyWhatWasWritten) {
    const Recording r = Sample();
    const std::string text = FormatRecording(r);
    Recording back;
    std::string error;
    // Fatal on failure, because the comparisons below mean nothing on a recording that was not
    // filled; the whole text is printed to make the refused line easy to find.
    ASSERT_TRUE(ParseRecording(text, back, &error)) << error << "\n" << text;
    EXPECT_EQ(back.seed, r.seed);
    EXPECT_EQ(back.scene, r.scene);
    EXPECT_EQ(back.autopilot, r.autopilot);
    EXPECT_EQ(back.frameTime, r.frameTime);
    EXPECT_EQ(back.screenWidth, r.screenWidth);
    EXPECT_EQ(back.screenHeight, r.screenHeight);
    EXPECT_EQ(back.pixelScale, r.pixelScale);
    EXPECT_EQ(back.script, r.script);
    EXPECT_EQ(back.deltas, r.deltas);
    EXPECT_EQ(back.frameEnd, r.frameEnd);
    // The loop indexes both lists by the size of r.events, so a shorter list in back has to stop
    // the test before it reads past the end.
    ASSERT_EQ(back.events.size(), r.events.size());
    for (std::size_t i = 0; i < r.events.size(); ++i)
        ExpectSameEvent(back.events[i], r.events[i], i);
    // Writing the parsed recording again must give the same bytes. This also catches a difference
    // in something the checks above do not compare one by one.
    EXPECT_EQ(FormatRecording(back), text);
}

// Zero frames is a valid length, not a sign of damage: a header followed directly by its end line
// must be accepted.
TEST(ReplayFile, AFileWithoutFramesIsWhole) {
    Recording r;
    r.seed = 1;
    r.scene = "Demo";
    Recording back;
    std::string error;
    ASSERT_TRUE(ParseRecording(FormatRecording(r), back, &error)) << error;
    EXPECT_EQ(back.Frames(), 0u);
}

// A whole, small file; the cases below break one thing in it.
const std::string kGood =
    "ballarena-replay 1\n"
    "seed 7\n"
    "scene \"Level\"\n"
    "frame 0.016\n"
    "key-down W\n"
    "frame 0.017\n"
    "key-up W\n"
    "end 2\n";

struct BadFile {
    // Becomes the suffix of the test's name, so it must be unique among the cases and made of
    // letters and digits.
    const char* name;
    std::string text;
    const char* error;  // the error begins with this
};

class ReplayBadFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(ReplayBadFile, IsRefusedNamingTheLine) {
    Recording r;
    std::string error;
    EXPECT_FALSE(ParseRecording(GetParam().text, r, &error));
    // Searching backwards from position 0 can match at the very start and nowhere else, which
    // makes this a "begins with" check; the wording after the expected part is free to change.
    EXPECT_EQ(error.rfind(GetParam().error, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
}

// Works on a copy, so kGood stays whole for the next case, and changes the first match alone. The
// searched text must occur in s: otherwise find gives npos and replace throws std::out_of_range.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
    s.replace(s.find(from), from.size(), to);
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplayBadFile,
    ::testing::Values(
        BadFile{"empty", "", "line 1: the file is empty"},
        BadFile{"notAReplay", "{\"scene\": \"Level\"}\n", "line 1: not a replay file"},
        BadFile{"newerVersion", Replace(kGood, "replay 1", "replay 2"),
                "line 1: the file is of replay version 2, this build reads version 1"},
        BadFile{"versionNotANumber", Replace(kGood, "replay 1", "replay one"),
                "line 1: 'one' is not a version number"},
        BadFile{"noEndLine", kGood.substr(0, kGood.find("end 2")),
                "line 8: the file ends without its 'end' line"},
        BadFile{"cutMidLine", kGood.substr(0, kGood.find("0.017") + 4),
                "line 6: the line is cut off"},
        BadFile{"endCountWrong", Replace(kGood, "end 2", "end 3"),
                "line 8: the end line counts 3 frames, the file has 2"},
        BadFile{"afterTheEnd", kGood + "frame 0.1\n", "line 9: nothing may follow the end line"},
        BadFile{"unknownEvent", Replace(kGood, "key-up W", "teleport 3 4"),
                "line 7: unknown event 'teleport'"},
        BadFile{"unknownKey", Replace(kGood, "key-up W", "key-up Hyper"),
                "line 7: 'Hyper' is not a key name"},
        BadFile{"eventBeforeFrames", Replace(kGood, "frame 0.016\n", "key-up W\nframe 0.016\n"),
                "line 4: an event before the first frame"},
        BadFile{"headerAfterFrames", Replace(kGood, "key-up W", "seed 8"),
                "line 7: 'seed' after the first frame"},
        BadFile{"noSeed", Replace(kGood, "seed 7\n", ""),
                "line 3: a frame before the seed and the scene"},
        BadFile{"negativeSeed", Replace(kGood, "seed 7", "seed -7"), "line 2: '-7' is not a seed"},
        BadFile{"frameNotANumber", Replace(kGood, "frame 0.016", "frame fast"),
                "line 4: 'fast' is not a frame duration"},
        BadFile{"frameInfinite", Replace(kGood, "frame 0.016", "frame inf"),
                "line 4: 'inf' is not a frame duration"},
        BadFile{"frameZero", Replace(kGood, "frame 0.016", "frame 0"),
                "line 4: '0' is not a frame duration"},
        BadFile{"tooFewValues", Replace(kGood, "key-up W", "mouse-move 3"),
                "line 7: 'mouse-move' takes 2 values, found 1"},
        BadFile{"padSlotOutOfRange", Replace(kGood, "key-up W", "pad-stick 4 0 0"),
                "line 7: '4' is not a gamepad slot"},
        BadFile{"unclosedQuote", Replace(kGood, "key-up W", "text \"abc"),
                "line 7: an unclosed quote"},
        BadFile{"sceneNotQuoted", Replace(kGood, "\"Level\"", "Level"),
                "line 3: 'Level' is not a quoted scene name"},
        BadFile{"scenePath", Replace(kGood, "\"Level\"", "\"../scenes/Level\""),
                "line 3: '\"../scenes/Level\"' is not a scene name (a file of assets/scenes/"},
        BadFile{"blankLine", Replace(kGood, "key-up W\n", "key-up W\n\n"),
                "line 8: an empty line"}),
    [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the cutMidLine case: a missing final line break is forgiven on the end line,
// whose count still has to agree with the frames read.
TEST(ReplayFile, TheEndLineMayLackItsLineEnd) {
    Recording r;
    std::string error;
    EXPECT_TRUE(ParseRecording(kGood.substr(0, kGood.size() - 1), r, &error)) << error;
    EXPECT_EQ(r.Frames(), 2u);
    // One event in each frame, so the ends are 1 and 2.
    EXPECT_EQ(r.frameEnd, (std::vector<std::size_t>{1, 2}));
}

TEST(ReplayFile, LoadNamesTheFile) {
    Recording r;
    std::string error;
    EXPECT_FALSE(LoadRecording("/nonexistent/x.replay", r, &error));
    EXPECT_EQ(error.rfind("/nonexistent/x.replay: cannot read it", 0), 0u) << error;
    // A directory is not an empty recording.
    const std::string tmp = fs::temp_directory_path().string();
    // On Linux a directory can be opened like a file and fails later, on reading, so the loader
    // has to tell this case apart and give it its own message.
    EXPECT_FALSE(LoadRecording(tmp, r, &error));
    EXPECT_EQ(error, tmp + ": cannot read it: it is a directory");
}

// ---- the recorder ----

class RecorderTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ballarena-rec-XXXXXX").string();
        // mkdtemp writes the unique name over the X's inside pattern, which is why it needs a
        // writable buffer; dir keeps its own copy after pattern is gone.
        dir = mkdtemp(pattern.data());
        // The input state is shared by the whole process. Resetting it before and after each test
        // keeps held keys from leaking between tests.
        Input::Reset();
    }
    void TearDown() override {
        Input::Reset();
        // With an error code, a failed clean-up does not throw out of TearDown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// What happens between EventsBegin and EventsEnd counts as the feed. Frame 0 keeps key A, the lost
// focus and the release, three events; key B and the Hidden event come after EventsEnd and are
// dropped. Frame 1 adds the text, so the frame ends are 3 and 4.
TEST_F(RecorderTest, KeepsOnlyWhatTheWindowFeedInjectedInItsFrame) {
    Recording header;
    header.seed = 99;
    header.scene = "Level";
    header.script = {"1 key Space"};
    const fs::path file = dir / "run.replay";
    {
        Recorder rec(file.string(), header);
        std::string error;
        ASSERT_TRUE(rec.Open(&error)) << error;
        // Supplies the size and pixel scale, which the header above leaves unset; they are read
        // back from the file below.
        rec.WindowOpened(1024, 768, 2.0f);

        rec.FrameBegins(0.02f);
        rec.EventsBegin();
        Input::InjectKeyDown(Key::A);
        Input::InjectKeyDown(Key::Unknown);  // a key the game has no name for
        WindowEvents::Raise({WindowEventKind::FocusLost, 1024, 768});
        Input::ReleaseAll();
        rec.EventsEnd();
        Input::InjectKeyDown(Key::B);  // the script or the bot: replayed by running them again
        WindowEvents::Raise({WindowEventKind::Hidden, 1024, 768});

        rec.FrameBegins(0.03f);
        rec.EventsBegin();
        Input::InjectText("hi");
        rec.EventsEnd();
        // Closed and checked before the file is loaded, so an error in finishing the file shows up
        // here and not as a puzzling parse failure.
        ASSERT_TRUE(rec.Close(&error)) << error;
    }
    Input::InjectKeyDown(Key::C);  // after Close: not observed (and no crash)

    Recording r;
    std::string error;
    ASSERT_TRUE(LoadRecording(file.string(), r, &error)) << error;
    EXPECT_EQ(r.seed, 99u);
    EXPECT_EQ(r.script, header.script);
    EXPECT_EQ(r.screenWidth, 1024);
    EXPECT_EQ(r.screenHeight, 768);
    EXPECT_EQ(r.pixelScale, 2.0f);
    EXPECT_EQ(r.deltas, (std::vector<float>{0.02f, 0.03f}));
    std::vector<std::string> lines;
    // Compared in their file form: a wrong, missing or extra event then shows as a readable line
    // in the failure.
    for (const ReplayEvent& e : r.events) lines.push_back(FormatReplayEvent(e));
    EXPECT_EQ(lines, (std::vector<std::string>{"key-down A", "window focus-lost 1024 768",
                                               "release-all", "text \"hi\""}));
    EXPECT_EQ(r.frameEnd, (std::vector<std::size_t>{3, 4}));
}

// The parent directory does not exist. Open has to fail and name the path, not create the
// directory.
TEST_F(RecorderTest, AFileThatCannotBeWrittenIsAnError) {
    Recorder rec((dir / "no-such-dir" / "x.replay").string(), Recording{});
    std::string error;
    EXPECT_FALSE(rec.Open(&error));
    EXPECT_NE(error.find("no-such-dir"), std::string::npos) << error;
}

// What the observer saw, applied to a fresh input state, gives the state the calls gave.
struct Snapshot {
    // One number per key: 4 for held, 2 for pressed this frame, 1 for released this frame. A key
    // that is held and newly pressed gives 6, one that was just let go gives 1.
    std::vector<int> keys;
    bool mouseLeft, mouseLeftDown, mouseRightUp, present;
    Vector2 mouse, scroll, stick;
    bool padY, padYDown;
    int pads;
    std::vector<std::tuple<std::int64_t, float, float, int>> touches;
    std::string text;

    // Reads the shared input state through its public queries. It has to run before the next
    // BeginFrame, since the pressed and released flags belong to the current frame.
    static Snapshot Take() {
        Snapshot s;
        for (int k = 1; k < static_cast<int>(Key::Count); ++k)
            s.keys.push_back(Input::GetKey(static_cast<Key>(k)) * 4 +
                             Input::GetKeyDown(static_cast<Key>(k)) * 2 +
                             Input::GetKeyUp(static_cast<Key>(k)));
        s.mouseLeft = Input::GetMouseButton(MouseButton::Left);
        s.mouseLeftDown = Input::GetMouseButtonDown(MouseButton::Left);
        s.mouseRightUp = Input::GetMouseButtonUp(MouseButton::Right);
        s.present = Input::MousePresent();
        s.mouse = Input::MousePosition();
        s.scroll = Input::MouseScrollDelta();
        s.stick = Input::GamepadLeftStick();
        s.padY = Input::GetGamepadButton(GamepadButton::Y);
        s.padYDown = Input::GetGamepadButtonDown(GamepadButton::Y);
        s.pads = Input::GamepadCount();
        for (const Touch& t : Input::Touches())
            s.touches.emplace_back(t.fingerId, t.position.x, t.position.y,
                                   static_cast<int>(t.phase));
        s.text = Input::InputString();
        return s;
    }
    // Compares all members, floats exactly. A member added to the struct is compared without
    // further work, but Take must fill it.
    bool operator==(const Snapshot&) const = default;
};

TEST_F(RecorderTest, AppliedInjectionsLeaveTheStateTheCallsLeft) {
    std::vector<ReplayEvent> seen;
    Input::SetInjectionObserver(
        [](const Injection& j, void* user) {
            // The list arrives through the user pointer, as the callback captures nothing. The
            // text is copied into the event and cleared in the injection, so a kept event does not
            // lean on memory that belonged to the call.
            auto* out = static_cast<std::vector<ReplayEvent>*>(user);
            ReplayEvent e;
            e.input = j;
            e.input.text = {};
            e.text = std::string(j.text);
            out->push_back(e);
        },
        &seen);
    // Two frames of everything the window feed can do.
    auto frameA = [] {
        Input::InjectKeyDown(Key::W);
        Input::InjectKeyTap(Key::Space);
        Input::InjectMousePosition({10.5f, 20.25f});
        Input::InjectMouseButton(MouseButton::Left, true);
        Input::InjectMouseButton(MouseButton::Right, true);
        Input::InjectMouseScroll({0, 2});
        Input::InjectTouch(5, {100, 200}, TouchPhase::Began);
        Input::InjectGamepadConnected(1, true);
        Input::InjectGamepadButton(1, GamepadButton::Y, true);
        Input::InjectGamepadStick(1, {0.5f, -0.25f});
        Input::InjectText("Ж");
    };
    auto frameB = [] {
        Input::InjectKeyUp(Key::W);
        Input::InjectMouseButton(MouseButton::Right, false);
        Input::InjectTouch(5, {110, 190}, TouchPhase::Moved);
        Input::InjectMousePresent(false);
        // Touch 6 begins after the release, so the order matters: an injection applied out of turn
        // would leave a different set of touches.
        Input::ReleaseAll();
        Input::InjectTouch(6, {1, 2}, TouchPhase::Began);
    };
    Input::BeginFrame();
    frameA();
    // Marks where the second frame's injections start. It is read from the list, so the test does
    // not assume that each call reports exactly one injection.
    const std::size_t splitAt = seen.size();
    const Snapshot a = Snapshot::Take();
    Input::BeginFrame();
    frameB();
    const Snapshot b = Snapshot::Take();
    // Detached before the replay, so applying cannot add to the list being read, and before the
    // test ends, because the observer points at a local variable.
    Input::SetInjectionObserver(nullptr, nullptr);

    Input::Reset();
    auto apply = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            // Puts the text back on a copy of the injection; the string it comes from stays in
            // seen for the whole call.
            Injection j = seen[i].input;
            j.text = seen[i].text;
            Input::Apply(j);
        }
    };
    // The replay starts its frames at the same points as the original calls did, or the pressed
    // and released flags would fall into another frame.
    Input::BeginFrame();
    apply(0, splitAt);
    EXPECT_TRUE(Snapshot::Take() == a);
    Input::BeginFrame();
    apply(splitAt, seen.size());
    EXPECT_TRUE(Snapshot::Take() == b);
}

}  // namespace
