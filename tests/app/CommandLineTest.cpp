/*
 * Feeds argument lists to ParseCommandLine and checks the CommandLine that comes back: its error
 * text, its help flag and its options. Two tables carry most of the work, one of lists that must
 * parse without an error and show the expected result, one of lists that must be refused with a
 * given piece of message. Parse puts a program name in front of each list, so the rows hold just
 * what is typed after it. The last two tests hold the text from Usage() against a list of option
 * names, which the parser must know as well, and against the window's keys.
 */
#include "engine/app/CommandLine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace engine;

namespace {

// The list is taken by value so that the program name can go in front without changing the
// caller's row. Entry 0 is not judged as an option: Parse({}) must come back without an error,
// while a bare word after it, such as 'level', is refused as unknown.
CommandLine Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "ballarena");
    return ParseCommandLine(args);
}

// An empty command line is valid and must leave the settings a plain run starts from. A changed
// default has to be changed here too.
TEST(CommandLine, Defaults) {
    CommandLine cl = Parse({});
    EXPECT_EQ(cl.error, "");
    EXPECT_FALSE(cl.help);
    const AppOptions& o = cl.options;
    EXPECT_FALSE(o.headless);
    // Seed and the two run limits must read as false when their options are absent. Zero is still
    // a value that can be asked for: the next test accepts --seed=0 and --frames 0.
    EXPECT_FALSE(o.seed);
    EXPECT_FALSE(o.frames);
    EXPECT_FALSE(o.seconds);
    // The default step is a sixtieth of a second. EXPECT_FLOAT_EQ allows a few units in the last
    // place, so the parser's own way of writing 1/60 does not matter.
    EXPECT_FLOAT_EQ(o.frameTime, 1.0f / 60.0f);
    EXPECT_EQ(o.scene, kDefaultScene);
    EXPECT_EQ(o.dataDir, "");
    EXPECT_EQ(o.assets, "");
    EXPECT_EQ(o.report, "");
    EXPECT_EQ(o.screenshot, "");
    EXPECT_FALSE(o.debugLog);
}

// Each row is parsed on its own and must set what its check looks at. Both spellings, '--seed 5'
// and '--seed=5', are covered, and so are the edges: 18446744073709551615 is the largest 64-bit
// unsigned number, and 320x16384 has the smallest width and the largest side that pass, since 319
// and 16385 are refused in the next table. An option that needs a value takes the next argument
// whatever it looks like, so '--report --weird-but-a-file-name' names a file. A repeated option
// replaces the earlier value: after '--render-scale auto', a 0.8 must also switch the automatic
// scale off.
TEST(CommandLine, AcceptsEveryOption) {
    const struct {
        std::vector<std::string> args;
        // std::function gives the rows one common type, though each lambda has a type of its own.
        // The checks compare floats with == because the parsed text must round to the very float
        // the literal gives, as with 0.02f.
        std::function<bool(const CommandLine&)> check;
    } cases[] = {
        {{"--headless"}, [](auto& c) { return c.options.headless; }},
        {{"--help"}, [](auto& c) { return c.help; }},
        {{"--debug-log"}, [](auto& c) { return c.options.debugLog; }},
        {{"-h"}, [](auto& c) { return c.help; }},
        {{"--seed", "18446744073709551615"},
         [](auto& c) { return c.options.seed == 18446744073709551615ull; }},
        {{"--seed=0"}, [](auto& c) { return c.options.seed == 0u; }},
        {{"--frames", "600"}, [](auto& c) { return c.options.frames == 600u; }},
        {{"--frames", "0"}, [](auto& c) { return c.options.frames == 0u; }},
        {{"--seconds", "2.5"}, [](auto& c) { return c.options.seconds == 2.5; }},
        {{"--seconds=10"}, [](auto& c) { return c.options.seconds == 10.0; }},
        {{"--frame-time", "0.02"}, [](auto& c) { return c.options.frameTime == 0.02f; }},
        {{"--data-dir", "/tmp/d"}, [](auto& c) { return c.options.dataDir == "/tmp/d"; }},
        {{"--scene", "Level"}, [](auto& c) { return c.options.scene == "Level"; }},
        {{"--assets", "/srv/assets"}, [](auto& c) { return c.options.assets == "/srv/assets"; }},
        {{"--report", "out.json"}, [](auto& c) { return c.options.report == "out.json"; }},
        {{"--screenshot=shot.png"}, [](auto& c) { return c.options.screenshot == "shot.png"; }},
        {{"--frames", "5", "--frames", "7"},
         [](auto& c) { return c.options.frames == 7u; }},  // last wins
        {{"--window", "720x1280"},
         [](auto& c) { return c.options.windowWidth == 720 && c.options.windowHeight == 1280; }},
        {{"--window=320x16384"},
         [](auto& c) { return c.options.windowWidth == 320 && c.options.windowHeight == 16384; }},
        {{"--fullscreen"}, [](auto& c) { return c.options.fullscreen && !c.options.windowWidth; }},
        {{"--offscreen"}, [](auto& c) { return c.options.offscreen && !c.options.headless; }},
        {{"--report", "--weird-but-a-file-name"},
         [](auto& c) { return c.options.report == "--weird-but-a-file-name"; }},
        {{"--vsync", "off"}, [](auto& c) { return c.options.vsync == false; }},
        {{"--vsync=on"}, [](auto& c) { return c.options.vsync == true; }},
        {{"--max-fps", "30"}, [](auto& c) { return c.options.maxFps == 30u; }},
        {{"--max-fps", "0"}, [](auto& c) { return c.options.maxFps == 0u; }},
        {{"--window-size", "720x1280"},
         [](auto& c) { return c.options.windowWidth == 720 && c.options.windowHeight == 1280; }},
        {{"--quality", "low"}, [](auto& c) { return c.options.quality == RenderQuality::Low; }},
        {{"--quality", "medium"},
         [](auto& c) { return c.options.quality == RenderQuality::Medium; }},
        {{"--render-scale", "0.5"},
         [](auto& c) { return c.options.renderScale == 0.5f && !c.options.autoScale; }},
        {{"--render-scale", "0.25"}, [](auto& c) { return c.options.renderScale == 0.25f; }},
        {{"--render-scale", "auto"},
         [](auto& c) { return c.options.autoScale && !c.options.renderScale; }},
        {{"--render-scale", "auto", "--render-scale", "0.8"},
         [](auto& c) { return !c.options.autoScale && c.options.renderScale == 0.8f; }},
        {{"--benchmark"}, [](auto& c) { return c.options.benchmark; }},
        {{"--stop-after-end", "3"}, [](auto& c) { return c.options.stopAfterEnd == 3.0; }},
        {{"--stop-after-end=0"}, [](auto& c) { return c.options.stopAfterEnd == 0.0; }},
        {{"--replay", "r.replay", "--watch", "--offscreen", "--quality", "low"},
         [](auto& c) { return c.options.watch && c.options.replay == "r.replay"; }},
    };
    for (const auto& c : cases) {
        // The trace prints the first argument, so a row must hold at least one. Rows that share an
        // option show the same trace.
        SCOPED_TRACE(c.args[0]);
        CommandLine cl = Parse(c.args);
        // Both must hold: a row that sets its option but also reports an error fails.
        EXPECT_EQ(cl.error, "");
        EXPECT_TRUE(c.check(cl));
    }
}

// The rows go from unknown names, through values given to flags and values missing, to values of
// the wrong form or range, and end with options that do not go together. Numbers must be whole
// text: '12x', '+3' and '1.5' are refused for counts, and 'nan' and 'inf' for seconds. Names are
// matched by case, so 'High' is not 'high' and '1280X720' is not a size.
TEST(CommandLine, RefusesUnknownOptionsAndBadValues) {
    const struct {
        std::vector<std::string> args;
        // A piece of the message, not all of it. Some rows spell out the wording, as in 'is not a
        // whole number in 0..1000'; others give the option and the quoted value alone, so
        // rewording a message touches few rows.
        const char* error;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"level"}, "unknown option 'level'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--headless=1"}, "--headless takes no value"},
        {{"--debug-log=yes"}, "--debug-log takes no value"},
        {{"--frames"}, "--frames needs a value"},
        {{"--frames="}, "--frames needs a value"},
        {{"--frames", "ten"}, "--frames: 'ten' is not a whole number"},
        {{"--frames", "-1"}, "--frames: '-1'"},
        {{"--frames", "1.5"}, "--frames: '1.5'"},
        {{"--frames", "12x"}, "--frames: '12x'"},
        {{"--seed", "99999999999999999999"}, "--seed: '99999999999999999999'"},
        {{"--seed", "+3"}, "--seed: '+3'"},
        {{"--seconds", "-2"}, "--seconds: '-2'"},
        {{"--seconds", "nan"}, "--seconds: 'nan'"},
        {{"--seconds", "inf"}, "--seconds: 'inf'"},
        {{"--frame-time", "0"}, "--frame-time: '0'"},
        {{"--frame-time", "-0.1"}, "--frame-time: '-0.1'"},
        {{"--frame-time", "fast"}, "--frame-time: 'fast'"},
        {{"--scene", "../etc/passwd"}, "--scene: '../etc/passwd' is not a scene name"},
        {{"--scene", "scenes/Demo"}, "--scene: 'scenes/Demo'"},
        {{"--report", ""}, "--report needs a value"},
        {{"--vsync", "yes"}, "--vsync: 'yes' is not on or off"},
        {{"--vsync"}, "--vsync needs a value"},
        {{"--max-fps", "-5"}, "--max-fps: '-5'"},
        {{"--max-fps", "1001"}, "--max-fps: '1001' is not a whole number in 0..1000"},
        {{"--max-fps", "60.5"}, "--max-fps: '60.5'"},
        {{"--window-size", "1280"}, "--window-size: '1280' is not a size WxH"},
        {{"--window-size", "100x100"}, "--window-size: '100x100'"},
        {{"--window-size", "1280x-720"}, "--window-size: '1280x-720'"},
        {{"--window-size", "99999x720"}, "--window-size: '99999x720'"},
        {{"--quality", "ultra"}, "--quality: 'ultra' is not low, medium or high"},
        {{"--quality", "High"}, "--quality: 'High'"},
        {{"--render-scale", "0"}, "--render-scale: '0' is not auto or a number in 0.25..1"},
        {{"--render-scale", "0.2"}, "--render-scale: '0.2'"},
        {{"--render-scale", "1.5"}, "--render-scale: '1.5'"},
        {{"--render-scale", "nan"}, "--render-scale: 'nan'"},
        {{"--benchmark=1"}, "--benchmark takes no value"},
        {{"--window", "1280"}, "--window: '1280' is not a size WxH"},
        {{"--window", "0x720"}, "--window: '0x720'"},
        {{"--window", "319x720"}, "--window: '319x720'"},
        {{"--window", "720x239"}, "--window: '720x239'"},
        {{"--window", "16385x720"}, "--window: '16385x720'"},
        {{"--window", "-1x720"}, "--window: '-1x720'"},
        {{"--window", "1280x"}, "--window: '1280x'"},
        {{"--window", "1280X720"}, "--window: '1280X720'"},
        {{"--window", "1280x720x2"}, "--window: '1280x720x2'"},
        {{"--fullscreen=yes"}, "--fullscreen takes no value"},
        {{"--offscreen=1"}, "--offscreen takes no value"},
        {{"--stop-after-end", "-1"}, "--stop-after-end: '-1' is not a number of seconds in 0..3600"},
        {{"--stop-after-end", "soon"}, "--stop-after-end: 'soon'"},
        {{"--stop-after-end", "nan"}, "--stop-after-end: 'nan'"},
        // A recording watched in a window takes its pace and size from the file.
        {{"--watch"}, "--watch plays a recording in a window: give --replay FILE"},
        {{"--watch=1", "--replay", "r"}, "--watch takes no value"},
        {{"--replay", "r", "--watch", "--headless"}, "drop --headless"},
        {{"--replay", "r", "--watch", "--vsync", "on"}, "--watch paces the frames"},
        {{"--replay", "r", "--watch", "--max-fps", "30"}, "--watch paces the frames"},
        {{"--replay", "r", "--watch", "--window", "800x600"}, "--watch paces the frames"},
        {{"--replay", "r", "--watch", "--fullscreen"}, "--watch paces the frames"},
        {{"--replay", "r", "--watch", "--record", "x"}, "--replay and --record"},
        {{"--replay", "r", "--watch", "--seed", "3"}, "--replay takes the seed"},
        {{"--replay", "r", "--stop-after-end", "1"}, "--replay takes the seed"},
        {{"--headless", "--bogus", "--frames", "x"},
         "unknown option '--bogus'"},  // the first fault is named
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        CommandLine cl = Parse(c.args);
        // An accepted line fails here too: its error is empty, and no piece can be found in it.
        // The real message is printed to show what came instead.
        EXPECT_NE(cl.error.find(c.error), std::string::npos) << cl.error;
    }
}

// Keeps the help text and the parser in step for the options listed below. The list is written by
// hand, so a new option is covered once it is added here.
TEST(CommandLine, UsageNamesEveryOption) {
    const std::string usage = Usage();
    for (const char* option :
         {"--headless", "--seed", "--frames", "--seconds", "--frame-time", "--data-dir", "--scene",
          "--assets", "--report", "--screenshot", "--debug-log", "--vsync", "--max-fps",
          "--window-size", "--quality", "--render-scale", "--benchmark", "--window", "--fullscreen",
          "--offscreen", "--help", "--record", "--replay", "--watch", "--stop-after-end"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
        // The '1' gives options that need a value something to read. It need not be a good one:
        // --quality refuses '1', and that is fine here. The one failure looked for is the parser
        // not knowing the option's own name.
        CommandLine cl = Parse({option, "1"});
        EXPECT_EQ(cl.error.find("unknown option '" + std::string(option) + "'"), std::string::npos)
            << option << " is in the usage but not parsed";
    }
}

// The window's keys are told where a player looks for them.
TEST(CommandLine, UsageNamesTheWindowsKeys) {
    const std::string usage = Usage();
    // The newline, two spaces and trailing space make the key the first word of an indented line
    // of its own. A mention of F3 in the middle of a sentence would not count.
    for (const char* key : {"F11", "F3", "Escape"})
        EXPECT_NE(usage.find("\n  " + std::string(key) + " "), std::string::npos) << key;
}

}  // namespace
