/*
 * Checks how an AnimatorController is built, first from JSON text and then from files. One test
 * parses a controller that uses each top-level section and looks at what the parser derived from
 * it: indices, defaults, lengths, event order and shared bindings. The next feeds Parse a table of
 * faulty texts and looks for the expected part of each message. The last goes through Load, which
 * adds an asset folder, a cache and error logging; root and cache are static state that it sets
 * first and resets at the end.
 */
#include "engine/anim/AnimatorController.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "AnimTestSupport.h"
#include "engine/data/Assets.h"

using namespace animtest;

// The input is arranged so that file order alone cannot pass: the default state is listed second,
// Run's events come latest first, and Empty has no clip at all.
TEST(AnimatorController, ReadsStatesTransitionsAndClips) {
    auto c = MakeController(R"({
        "parameters": {"isRunning": false, "die": true},
        "defaultState": "Idle",
        "states": [{"name": "Run", "clip": "Run", "speed": 2}, {"name": "Idle", "clip": "Idle"}, {"name": "Empty"}],
        "transitions": [
            {"from": "Idle", "to": "Run", "conditions": {"isRunning": true}, "duration": 0.25},
            {"from": "*", "to": "Empty", "exitTime": 1.5}
        ],
        "clips": {
            "Idle": {"loop": true, "curves": [{"path": "Arm", "property": "rotation", "keys": [[0, [0, 0, 0]], [0.8, [0, 90, 0]]]}]},
            "Run": {"length": 2, "curves": [{"path": "Arm", "property": "rotation", "keys": [[0, [0, 0, 0]]]},
                                            {"property": "Text.alpha", "keys": [[0, 1], [1, 0]]}],
                    "events": [{"time": 1.5, "method": "Close"}, {"time": 0.5, "method": "Attack"}]}
        }
    })");
    ASSERT_TRUE(c);
    // An index into states, which keep the file's order: Idle is the second entry, so 1.
    EXPECT_EQ(c->defaultState, 1);
    ASSERT_EQ(c->parameterNames.size(), 2u);
    // Parameters are looked up by name, so no order is assumed. FindParameter gives -1 for an
    // unknown name, which must not reach this cast: it would become a huge index.
    EXPECT_TRUE(c->parameterDefaults[static_cast<std::size_t>(c->FindParameter("die"))]);
    EXPECT_FALSE(c->parameterDefaults[static_cast<std::size_t>(c->FindParameter("isRunning"))]);
    EXPECT_EQ(c->FindParameter("isBall"), -1);
    EXPECT_EQ(c->states[0].speed, 2.0f);
    // The argument is a state index, not a clip index: 1 is Idle, 0 is Run, 2 is Empty. Idle's
    // clip gives no length, so its latest key, at 0.8, sets it.
    EXPECT_FLOAT_EQ(c->StateLength(1), 0.8f);  // the last key
    EXPECT_FLOAT_EQ(c->StateLength(0), 2.0f);  // given
    EXPECT_FLOAT_EQ(c->StateLength(2), 1.0f);  // no clip
    ASSERT_EQ(c->transitions.size(), 2u);
    // "*" is stored as -1, which is no valid index, so code that looks up the source state has to
    // test for it first.
    EXPECT_EQ(c->transitions[1].from, -1);
    EXPECT_TRUE(c->transitions[1].hasExitTime);
    EXPECT_FALSE(c->transitions[0].hasExitTime);
    // The two clips' arm rotations share one binding.
    EXPECT_EQ(c->bindings.size(), 2u);
    // The clip is reached through its state, so the test does not depend on the order in which
    // clips are stored.
    const AnimationClip& run = c->clips[static_cast<std::size_t>(c->states[0].clip)];
    EXPECT_EQ(run.events[0].method, "Attack");  // sorted by time
    // Three curves make two bindings: Arm's rotation, used by both clips, and Text.alpha.
    EXPECT_EQ(run.curves[0].binding, c->clips[static_cast<std::size_t>(c->states[1].clip)].curves[0].binding);
}

// Messages name the place by its path in the JSON, with indices from 0: keys[1][0] is the second
// key's time, and keys[0][1][1] the y of the first key's vector.
TEST(AnimatorController, RefusesBadDataWithFilePathAndExpectation) {
    struct Case {
        const char* json;
        const char* message;  // a part of the one error line
    };
    // Each row breaks one rule. For the number limits, 1e400 is above a double's maximum of about
    // 1.8e308, while 1e39 fits a double but not a float, which ends near 3.4e38. The last row
    // nests arrays deeply, and its message must quote only their beginning.
    const Case cases[] = {
        {R"([])", "test.json: top level: expected a controller"},
        {R"({"states": []})", "test.json: states: expected a list of at least one state"},
        {R"({"states": [{"name": "A"}], "extra": 1})", "test.json: extra: expected one of the keys parameters"},
        {R"({"states": [{"name": "A", "clip": "Missing"}]})", "states[0].clip: expected the name of a clip of this file"},
        {R"({"states": [{"name": "A"}, {"name": "A"}]})", "states[1].name: expected a state name used once"},
        {R"({"states": [{"name": "A", "speed": -1}]})", "states[0].speed: expected a number of at least 0"},
        {R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "B", "exitTime": 1}]})",
         "transitions[0].to: expected the name of a state, found \"B\""},
        {R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "A"}]})",
         "transitions[0]: expected a transition with conditions or an exit time"},
        {R"({"states": [{"name": "A"}], "transitions": [{"from": "*", "to": "A", "conditions": {"nope": true}}]})",
         "transitions[0].conditions.nope: expected a parameter of this controller"},
        {R"({"parameters": {"p": 1}, "states": [{"name": "A"}]})", "parameters.p: expected true or false, found 1"},
        {R"({"states": [{"name": "A"}], "clips": {"C": {"curves": [{"property": "colour", "keys": [[0, 1]]}]}}})",
         "clips.C.curves[0].property: expected one of position"},
        {R"({"states": [{"name": "A"}], "clips": {"C": {"curves": [{"property": "scale", "keys": [[0, [1, 1]]]}]}}})",
         "clips.C.curves[0].keys[0][1]: expected a vector [x, y, z], found [1,1]"},
        {R"({"states": [{"name": "A"}], "clips": {"C": {"curves": [{"property": "Text.text", "keys": [[1, "a"], [0.5, "b"]]}]}}})",
         "clips.C.curves[0].keys[1][0]: expected a time not before the previous key's"},
        {R"({"states": [{"name": "A"}], "clips": {"C": {"events": [{"time": 0.1, "method": "NoSuchMethod"}]}}})",
         "clips.C.events[0].method: expected the name of a registered method"},
        {R"({"states": [{"name": "A"}], "clips": {"C": {"loop": true}}})", "expected a looping clip with a length above 0"},
        {R"({"states": [{"name": "A"}], "clips": {"C": {"length": 0.5, "events": [{"time": 1, "method": "Attack"}]}}})",
         "clips.C.length: expected a length that covers every key and event"},
        {R"({"states": [{"name": "A"}], "defaultState": "B"})", "defaultState: expected the name of a state"},
        // Hostile numbers: beyond a double the text is bad JSON; beyond a float it is refused
        // rather than read as infinity.
        {R"({"states": [{"name": "A", "speed": 1e400}]})", "test.json: bad JSON: a number too large for a double"},
        {R"({"states": [{"name": "A", "speed": 1e39}]})", "states[0].speed: expected a number within a float's range"},
        {R"({"states": [{"name": "A"}], "clips": {"C": {"curves": [{"property": "scale", "keys": [[0, [1, 1e39, 1]]]}]}}})",
         "clips.C.curves[0].keys[0][1][1]: expected a number within a float's range"},
        {R"({"states": [{"name": "A", "clip": )" "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
         "}]}", "states[0].clip: expected a string, found [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[..."},
    };
    // Event methods are checked against the registered ones while parsing. Without this call the
    // row with "Attack" could be refused for its method instead of its length.
    RegisterEventMethods();
    for (const Case& c : cases) {
        // Fresh for each row, so a message left by an earlier row cannot satisfy a later one.
        std::string error;
        auto ctrl = AnimatorController::Parse(c.json, "test.json", error);
        EXPECT_FALSE(ctrl) << c.json;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.json << "\n  gave: " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
    }
}

TEST(AnimatorController, LoadsFromTheAssetFolderOnceAndReportsBadFilesOnce) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path root = fs::temp_directory_path() / ("ballarena-anim-" + std::to_string(::getpid()));
    fs::create_directories(root / "anim");
    // The temporary stream closes at the end of the statement, so the text is on disk before Load
    // reads it.
    std::ofstream(root / "anim" / "Good.json") << R"({"states": [{"name": "Idle"}]})";
    std::ofstream(root / "anim" / "Broken.json") << R"({"states": [{"name": )";
    Assets::SetRoot(root.string());
    // Dropped after the root changes, so that no controller or remembered failure from earlier
    // loads answers for these names.
    AnimatorController::ClearCache();
    {
        LogCapture log;
        auto a = AnimatorController::Load("Good");
        ASSERT_TRUE(a);
        EXPECT_EQ(a->name, "Good");
        // Compares the returned pointers: the second call must hand back the same object, not an
        // equal one parsed again.
        EXPECT_EQ(AnimatorController::Load("Good"), a);  // cached
        EXPECT_FALSE(AnimatorController::Load("Broken"));
        EXPECT_FALSE(AnimatorController::Load("Broken"));
        EXPECT_FALSE(AnimatorController::Load("Missing"));
        // No Good.json lies in the parent folder either, so a failed load alone proves little; the
        // message checked below shows that the name itself was refused.
        EXPECT_FALSE(AnimatorController::Load("../Good"));
        // Four failed loads give three errors, since the second try at Broken adds none. The
        // checks below rely on the order of the calls.
        ASSERT_EQ(log.Errors().size(), 3u);
        EXPECT_NE(log.Errors()[0].find("Broken.json: JSON syntax error"), std::string::npos) << log.Errors()[0];
        EXPECT_NE(log.Errors()[1].find("Missing.json"), std::string::npos);
        EXPECT_NE(log.Errors()[2].find("not a plain file name"), std::string::npos);
    }
    Assets::SetRoot("");
    // Otherwise a later test could still be given Good from a folder that is about to be removed.
    AnimatorController::ClearCache();
    fs::remove_all(root);
}
