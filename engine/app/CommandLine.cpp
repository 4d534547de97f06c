/*
 * Turns the program's arguments into an options structure or a single error message, and holds the
 * help text that describes them. The main parser walks the list once, splitting --name=value,
 * sorting arguments into plain flags and options that need a value, and checking numbers with the
 * small parsers at the top before storing them. Only after the walk does it check combinations, so
 * the order of options on the line does not matter there. Bad input is reported in the result
 * rather than printed: the caller must look at the error before using the options, which may be
 * partly filled.
 */
#include "engine/app/CommandLine.h"

#include <charconv>
#include <cmath>

#include "engine/data/Assets.h"

namespace engine {
namespace {

// Takes decimal digits only, over the entire text: 12 passes, while 12x, -1, +1 and a number
// beyond 64 bits fail. After a failure out may still have been written, as 12x leaves 12 in it, so
// use it only when the result is true.
bool ParseWhole(const std::string& text, std::uint64_t& out) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// Reads fractions and exponents, so 1e3 is a thousand. A leading minus is let through: the lower
// limit differs between options, and each caller checks its own.
bool ParseSeconds(const std::string& text, double& out) {
    if (text.empty() || text[0] == '+') return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // from_chars also reads inf and nan. A nan would get past a caller's test such as s < 0,
    // because comparisons with it are false.
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

// "WxH" in window points. Below SDL's minimum window the layout has no room; above 16384 no GL
// target fits.
bool ParseWindowSize(const std::string& text, int& w, int& h) {
    // 720x1280 splits at position 3 into 720 and 1280. Only the first x splits, so in 720x1280x2
    // the second part is 1280x2 and ParseWhole refuses it.
    const auto x = text.find('x');
    if (x == std::string::npos) return false;
    std::uint64_t a = 0, b = 0;
    if (!ParseWhole(text.substr(0, x), a) || !ParseWhole(text.substr(x + 1), b)) return false;
    if (a < 320 || b < 240 || a > 16384 || b > 16384) return false;
    // Both numbers are at most 16384 by now, so the casts to int lose nothing; w and h stay
    // untouched on failure.
    w = static_cast<int>(a);
    h = static_cast<int>(b);
    return true;
}

}  // namespace

// The text is laid out by hand in raw strings, line breaks and indents included. It is not built
// from the parser's option lists, so an option added or a limit changed there has to be written
// here too.
std::string Usage(std::string_view program) {
    std::string u = "usage: ";
    u += program;
    u += R"( [options]

  --headless          run without a window, at a fixed frame time (reproducible runs); without
                      --screenshot nothing is drawn, so particles keep their counts, lifetimes
                      and stop actions but skip their motion, and health bars stay put
  --seed N            seed of the random numbers (default: a new one per run)
  --frames N          stop after N frames
  --seconds S         stop after S seconds of game time (the clock goes on while the game is hidden)
  --stop-after-end S  stop S seconds after the match has ended (one fighter left, or the player's
                      down), so that its last coins count; a batch's matches use 3
  --frame-time S      fixed frame time of a headless run, in seconds (default 1/60)
  --data-dir DIR      directory of the saved progress, the records and the GL programs a window
                      keeps for its next start
                      (default $XDG_DATA_HOME/ballarena, else ~/.local/share/ballarena)
  --scene NAME        start on assets/scenes/NAME.json (default )";
    // The raw string is broken off here so that the help names the same default scene as the
    // --replay check below compares with.
    u += kDefaultScene;
    u += R"()
  --assets DIR        the asset directory (default $BALLARENA_ASSETS, else the source tree's assets/)
  --report FILE       write a JSON report at exit
  --screenshot FILE   write a PNG of the last frame
  --input-script FILE play timed lines: "0.5 tap StartButton", "1 stick 0 1", "3 stick release",
                      "2 key W" (keydown/keyup hold a key), "4 type Ann" (text into the focused
                      field), "5 hide"/"6 show" (the game goes to the background and back: game
                      time stands still between), "7 pad A", "8 pad stick 1 0" (a pad: a
                      virtual SDL pad in a window run); '#' comments. A bad line exits with 2
  --autopilot         a bot taps the scene's start control and runs the player around its arena
                      with the stick (both named by the scene's AutopilotHints)
  --debug-log         also print the debug log on the console (off by default: the game
                      writes a line per flying ball every frame); errors are always printed
  --summary REPORT    print a short summary of a --report file and exit
  --vsync on|off      wait for the display's refresh between frames (default on)
  --max-fps N         at most N frames a second, 1..1000; 0 is no cap (default 0)
  --quality Q         low, medium or high: shadows and meshes (default: the last one chosen,
                      else high); remembered for the next window run
  --render-scale S    draw the 3D scene at S (0.25..1) of the window's pixels, the interface at
                      full resolution; "auto" lowers and raises it to keep frames under 16.7 ms
                      (with vsync it counts each frame up to the swap: the wait is not work)
  --benchmark         play a seeded fight on the default level for 30 game seconds with pacing
                      off (in a window; offscreen without a display; the simulation alone with
                      --headless), then print its frame figures and a one-line result
                      that ends with what it played (fighters, balls thrown)
  --record FILE       write a recording of this window run: seed, scene, frame times, input
  --replay FILE       play a --record file again headless: the same match, the same report
                      (save wallSeconds and runner); a bad file exits with 2 naming its line
  --watch             with --replay: play it in a window instead, at the pace it was recorded,
                      in a window of the recorded size (the same match and report)
  --batch N           play N headless matches with the autopilot (or --input-script), seeds from
                      --seed (default 1), each in its own process, 180 game seconds each unless
                      --seconds/--frames say otherwise; writes every report, summary.json and
                      summary.svg into --out; exits 1 when a match crashed (its seed is listed)
  --seeds FIRST:COUNT the same as --batch COUNT --seed FIRST: one shard of a bigger batch
  --jobs J            matches at a time in a batch (default: the number of cores)
  --out DIR           where a batch writes (default ./batch)
  --merge OUT DIR...  sum the batches (shards) in DIR... into OUT/summary.json and summary.svg
  --window WxH        open the window at W x H points, 320..16384 by 240..16384; 720x1280 is
                      portrait (default: the last size and place, else one fitted to the display)
  --window-size WxH   the same as --window
  --fullscreen        start fullscreen (F11 switches back)
  --offscreen         draw on SDL's offscreen driver, with no display (for machines without one)
  --help              print this and exit

keys in the window:
  F11                 fullscreen on and off (remembered with the window's size and place)
  F3                  the debug overlay on and off
  Escape              pause the match, and resume it (a pad's B or Start too); on a panel with a
                      cancel button (the nickname editor) close it without saving
  Return, Space       press the focused or the primary button (a pad's A too); in a text
                      field Return presses the panel's primary button (the editor's OK)
  Tab, arrows         move the focus between buttons (the d-pad too); Tab leaves a text field

A display that cannot be opened is an error, not a fallback to an invisible window: the game
exits with status 1 (pass --offscreen or --headless to run without a display).
)";
    return u;
}

// args[0] is taken as the program's name and skipped. When an option is repeated the later value
// replaces the earlier one, since each branch simply assigns.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine cl;
    AppOptions& o = cl.options;
    // Returns a copy of the result so far with the message in it, so that return fail(...) both
    // records the fault and ends the parse at the first one.
    auto fail = [&cl](std::string message) {
        if (cl.error.empty()) cl.error = std::move(message);
        return cl;
    };
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string arg = args[i];
        std::optional<std::string> inlineValue;
        // --seconds=5 becomes the name --seconds and the value 5. Only the first = splits, so
        // --report=a=b.json keeps a=b.json as its value. Without two dashes nothing is split, and
        // -h=1 is an unknown option.
        if (arg.rfind("--", 0) == 0) {
            if (auto eq = arg.find('='); eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg.resize(eq);
            }
        }
        if (arg == "--headless" || arg == "--autopilot" || arg == "--debug-log" || arg == "--help" ||
            arg == "-h" || arg == "--benchmark" || arg == "--fullscreen" || arg == "--offscreen" ||
            arg == "--watch") {
            // An empty value counts as well: --headless= is refused, because the optional is set
            // even though its string is empty.
            if (inlineValue) return fail(arg + " takes no value");
            // The last branch stands for --help and -h. A flag added to the condition above needs
            // a branch of its own here, or it would ask for the help.
            if (arg == "--headless")
                o.headless = true;
            else if (arg == "--debug-log")
                o.debugLog = true;
            else if (arg == "--autopilot")
                o.autopilot = true;
            else if (arg == "--benchmark")
                o.benchmark = true;
            else if (arg == "--fullscreen")
                o.fullscreen = true;
            else if (arg == "--offscreen")
                o.offscreen = true;
            else if (arg == "--watch")
                o.watch = true;
            else
                cl.help = true;
            continue;
        }
        // Must match the chain of branches below. A name missing here is refused as unknown before
        // its branch is reached; a name here without a branch would take its value and drop it
        // silently.
        static const char* const kValued[] = {
            "--seed",         "--frames",  "--seconds", "--frame-time",  "--data-dir",
            "--scene",        "--assets",  "--report",  "--screenshot",  "--input-script",
            "--summary",      "--vsync",   "--max-fps", "--window-size", "--quality",
            "--render-scale", "--record",  "--replay",  "--batch",       "--seeds",
            "--jobs",         "--out",     "--window",    "--stop-after-end"};
        bool known = false;
        for (const char* k : kValued) known = known || arg == k;
        if (!known) return fail("unknown option '" + args[i] + "'");
        std::string value;
        if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < args.size()) {
            // The next argument is the value whatever it looks like, and the increment keeps the
            // loop from reading it again as an option. So --seconds -1 gets as far as the range
            // check and is refused there.
            value = args[++i];
        } else {
            return fail(arg + " needs a value");
        }
        // Catches both --out= and a separate empty argument. The checks after the loop take an
        // empty string to mean that an option was not given, so none may be stored.
        if (value.empty()) return fail(arg + " needs a value");

        if (arg == "--seed") {
            std::uint64_t n;
            if (!ParseWhole(value, n))
                return fail("--seed: '" + value + "' is not a whole number >= 0");
            o.seed = n;
        } else if (arg == "--frames") {
            std::uint64_t n;
            if (!ParseWhole(value, n))
                return fail("--frames: '" + value + "' is not a whole number >= 0");
            o.frames = n;
        } else if (arg == "--seconds") {
            double s;
            if (!ParseSeconds(value, s) || s < 0)
                return fail("--seconds: '" + value + "' is not a number of seconds >= 0");
            o.seconds = s;
        } else if (arg == "--frame-time") {
            double s;
            // A frame time below a microsecond cannot move the float game clock forward.
            if (!ParseSeconds(value, s) || s < 1e-6 || s > 3600)
                return fail("--frame-time: '" + value +
                            "' is not a number of seconds in 0.000001..3600");
            o.frameTime = static_cast<float>(s);
        } else if (arg == "--data-dir") {
            o.dataDir = value;
        } else if (arg == "--scene") {
            if (!Assets::IsPlainName(value))
                return fail("--scene: '" + value +
                            "' is not a scene name (a file of assets/scenes/ without .json)");
            o.scene = value;
        } else if (arg == "--assets") {
            o.assets = value;
        } else if (arg == "--report") {
            o.report = value;
        } else if (arg == "--screenshot") {
            o.screenshot = value;
        } else if (arg == "--input-script") {
            o.inputScript = value;
        } else if (arg == "--summary") {
            o.summary = value;
        } else if (arg == "--vsync") {
            if (value != "on" && value != "off")
                return fail("--vsync: '" + value + "' is not on or off");
            o.vsync = value == "on";
        } else if (arg == "--max-fps") {
            std::uint64_t n;
            if (!ParseWhole(value, n) || n > 1000)
                return fail("--max-fps: '" + value + "' is not a whole number in 0..1000");
            // The limit of 1000 has been checked in 64 bits, so the cast cannot wrap a huge number
            // into a small cap.
            o.maxFps = static_cast<std::uint32_t>(n);
        } else if (arg == "--quality") {
            const auto q = ParseRenderQuality(value);
            if (!q) return fail("--quality: '" + value + "' is not low, medium or high");
            o.quality = *q;
        } else if (arg == "--render-scale") {
            double s;
            // auto and a fixed scale exclude each other: either one clears what the other set, so
            // after --render-scale 0.5 --render-scale auto the fixed scale is gone.
            if (value == "auto") {
                o.autoScale = true;
                o.renderScale.reset();
            } else if (ParseSeconds(value, s) && s >= RenderSettings::kMinScale && s <= 1.0) {
                o.autoScale = false;
                o.renderScale = static_cast<float>(s);
            } else {
                return fail("--render-scale: '" + value + "' is not auto or a number in 0.25..1");
            }
        } else if (arg == "--record") {
            o.record = value;
        } else if (arg == "--replay") {
            o.replay = value;
        } else if (arg == "--batch") {
            std::uint64_t n;
            if (!ParseWhole(value, n) || n == 0)
                return fail("--batch: '" + value + "' is not a number of matches >= 1");
            o.batch = n;
        } else if (arg == "--seeds") {
            // 10:5 means five matches from seed 10, that is seeds 10 to 14. The last test keeps
            // first + count within 64 bits; written as a subtraction, it cannot overflow itself.
            std::uint64_t first, count;
            const auto colon = value.find(':');
            if (colon == std::string::npos || !ParseWhole(value.substr(0, colon), first) ||
                !ParseWhole(value.substr(colon + 1), count) || count == 0 ||
                first > UINT64_MAX - count)
                return fail("--seeds: '" + value + "' is not FIRST:COUNT (whole numbers, COUNT >= 1)");
            // Stores into the same two fields as --seed and --batch, so nothing later can tell the
            // two forms apart, and the later option wins if both are given.
            o.seed = first;
            o.batch = count;
        } else if (arg == "--jobs") {
            std::uint64_t n;
            if (!ParseWhole(value, n) || n == 0 || n > 4096)
                return fail("--jobs: '" + value + "' is not a number of processes in 1..4096");
            o.jobs = static_cast<unsigned>(n);
        } else if (arg == "--stop-after-end") {
            double s;
            if (!ParseSeconds(value, s) || s < 0 || s > 3600)
                return fail("--stop-after-end: '" + value + "' is not a number of seconds in 0..3600");
            o.stopAfterEnd = s;
        } else if (arg == "--out") {
            o.out = value;
        } else if (arg == "--window" || arg == "--window-size") {
            int w = 0, h = 0;
            if (!ParseWindowSize(value, w, h))
                return fail(arg + ": '" + value +
                            "' is not a size WxH (whole numbers of points, 320..16384 by "
                            "240..16384)");
            o.windowWidth = w;
            o.windowHeight = h;
        }
    }
    // The single options are valid from here on; what remains is which may go together. --seeds
    // has set batch too, so it falls under the same rules.
    if (o.batch && (!o.record.empty() || !o.replay.empty() || !o.report.empty() ||
                    !o.screenshot.empty() || !o.summary.empty()))
        return fail("--batch writes its own reports into --out; drop --record, --replay, "
                    "--report, --screenshot and --summary");
    if (!o.batch && (o.jobs || !o.out.empty()))
        return fail("--jobs and --out go with --batch or --seeds");
    if (!o.record.empty() && o.headless)
        return fail("--record records a window run; a headless run replays from its seed");
    if (!o.replay.empty()) {
        // The recording says what ran; another value here would make a different match.
        if (!o.record.empty()) return fail("--replay and --record do not go together");
        // Unlike the others, the scene is compared by value with the default name, so naming the
        // default scene beside --replay passes.
        if (o.seed || o.frames || o.seconds || o.stopAfterEnd || o.autopilot ||
            !o.inputScript.empty() || o.scene != kDefaultScene)
            return fail(
                "--replay takes the seed, scene, frames, autopilot and input script from its "
                "file: drop --seed, --scene, --frames, --seconds, --stop-after-end, --autopilot "
                "and --input-script");
    }
    // The --replay rules above have already been applied; these come on top and concern only how
    // the run is shown.
    if (o.watch) {
        if (o.replay.empty()) return fail("--watch plays a recording in a window: give --replay FILE");
        if (o.headless) return fail("--watch plays the recording in a window; drop --headless");
        // The recording gives the frames their pace and the window its size.
        if (o.vsync || o.maxFps || o.windowWidth || o.fullscreen || o.benchmark)
            return fail(
                "--watch paces the frames and sizes the window as recorded: drop --vsync, "
                "--max-fps, --window, --fullscreen and --benchmark");
    }
    return cl;
}

// Copies the C arguments, with a null pointer turned into an empty string, because building a
// std::string from null is undefined. An argc of zero gives an empty list and so plain defaults.
CommandLine ParseCommandLine(int argc, const char* const* argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    return ParseCommandLine(args);
}

}  // namespace engine
