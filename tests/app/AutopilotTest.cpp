/*
 * Lets the bot play small scenes at a fixed 60 frames a second and checks how it steers, taps and
 * chooses where to go. The bot writes to a joystick, a dummy runner moves where that joystick
 * points, and a locator hook reports the runner's position back to the bot, which closes the loop.
 * Start controls are buttons wired to a probe that records tap times. Arena, start control,
 * locator and objective are static hooks shared by the whole process, so the fixture resets them
 * around each test.
 */
#include "engine/app/Autopilot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/app/AutopilotHints.h"
#include "engine/core/Core.h"
#include "engine/data/Registry.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Joystick.h"

using namespace engine;

namespace {

// A stand-in for the player's fighter: runs where the stick points (right = +x, up = +z) at a
// fixed speed, held inside walls.
struct DummyRunner : Component {
    Ref<Joystick> stick;
    float speed = 6.0f;
    // One unit beyond the fixture's arena of ±10 on each side, so waypoints can be reached without
    // touching a wall. The y of these vectors stands for z.
    Vector2 wallMin{-11, -11}, wallMax{11, 11};
    void OnFrame() override {
        const Joystick* j = stick.Get();
        // Without a joystick the runner stays where it is.
        if (!j) return;
        Vector3 p = GetTransform().Position();
        // Full deflection moves 6 / 60 = 0.1 units a frame. The clamp makes a wall: pushing
        // against it leaves that coordinate unchanged, which is how the runner gets stuck.
        p.x = std::clamp(p.x + j->Horizontal() * speed * Time::DeltaTime(), wallMin.x, wallMax.x);
        p.z = std::clamp(p.z + j->Vertical() * speed * Time::DeltaTime(), wallMin.y, wallMax.y);
        GetTransform().SetPosition(p);
    }
};

// Counts the start taps and notes the game time each one saw.
struct StartProbe : Component {
    std::vector<double> taps;
    // Called through the button, so the time recorded is the clock of the frame in which the tap
    // takes effect.
    void TapStart() { taps.push_back(Time::GameTime()); }
};

// The button finds TapStart by its name in the registry. The registry is process-wide, so a second
// call does nothing.
void RegisterProbes() {
    static bool done = false;
    if (done) return;
    done = true;
    Registry::Instance()
        .Component<StartProbe>("StartProbe")
        .Method("TapStart", &StartProbe::TapStart);
}

// Result in radians, from 0 to pi; a zero vector has no direction and counts as no turn. The
// cosine is clamped because rounding can push it just past 1, where acos gives NaN.
float AngleBetween(Vector2 a, Vector2 b) {
    const float la = a.Magnitude(), lb = b.Magnitude();
    if (la <= 0.0f || lb <= 0.0f) return 0.0f;
    return std::acos(std::clamp((a.x * b.x + a.y * b.y) / (la * lb), -1.0f, 1.0f));
}

// One frame length for the bot's clock, the scene and the bounds in the tests, so they cannot
// drift apart.
constexpr float kDt = 1.0f / 60.0f;

class AutopilotTest : public ::testing::Test {
protected:
    Scene scene{"BotScene"};
    Joystick* stick = nullptr;
    DummyRunner* runner = nullptr;
    // Tests set this to false to make the locator report that there is no player.
    bool playerThere = true;

    void SetUp() override {
        RegisterProbes();
        Time::Reset();
        Input::Reset();
        // Must come before SetArena, since resetting the hooks also removes the arena.
        Autopilot::ResetHooks();
        Autopilot::SetArena({0, 0}, {10, 10});
        SceneObject* canvas = scene.CreateObject("Canvas");
        stick = scene.CreateObject("Stick", &canvas->GetTransform())->AddComponent<Joystick>();
        runner = scene.CreateObject("Player")->AddComponent<DummyRunner>();
        runner->stick = stick;
    }
    void TearDown() override {
        // The locator holds a pointer to this fixture, so it must be gone before the fixture is.
        Autopilot::ResetHooks();
        Input::Reset();
    }
    // Not part of SetUp, because some tests need a bot that has no locator.
    void LocateDummy() {
        Autopilot::SetPlayerLocator([this](Vector3& p) {
            if (!playerThere) return false;
            p = runner->GetTransform().Position();
            return true;
        });
    }
    // Makes a button whose click calls the probe on the same object, so a tap by the bot ends up
    // in that probe's list. The object's name is what the start control is matched against.
    Button* AddStart(const std::string& name) {
        SceneObject* o = scene.CreateObject(name);
        auto* b = o->AddComponent<Button>();
        o->AddComponent<StartProbe>();
        b->onClick.target.Reset(o);
        b->onClick.method = "TapStart";
        return b;
    }
    void Frame(Autopilot& bot) {
        Input::BeginFrame();
        // The clock moves on inside RunFrame, so the bot is given the time this frame will have.
        // It must act before the scene runs, or the runner would follow last frame's stick.
        bot.Update(&scene, Time::GameTime() + kDt);
        scene.RunFrame(kDt);
        scene.EndFrame();
    }
    Vector2 Player() const {
        const Vector3 p = runner->GetTransform().Position();
        // The arena lies flat: z of the world is y of the plane.
        return {p.x, p.z};
    }
};

}  // namespace

TEST_F(AutopilotTest, HoldsTheStickAsAThumbWouldAndRunsThePlayerAllOverTheArena) {
    LocateDummy();
    Autopilot bot(42);
    // The most a thumb may swing in one frame, with a little room for rounding.
    const float maxTurn = bot.Settings().turnRate * kDt + 1e-4f;
    bool quadrant[4] = {};
    float travelled = 0.0f;
    Vector2 last = Player(), lastThumb;
    // 3600 frames, one minute of game time; the checks inside hold for each of them.
    for (int i = 0; i < 60 * 60; ++i) {
        Frame(bot);
        const Vector2 thumb{stick->Horizontal(), stick->Vertical()};
        ASSERT_TRUE(stick->IsOverridden());
        ASSERT_EQ(thumb, bot.Thumb());
        ASSERT_LE(std::fabs(thumb.x), 1.0f) << "frame " << i;
        ASSERT_LE(std::fabs(thumb.y), 1.0f) << "frame " << i;
        ASSERT_LE(thumb.Magnitude(), 1.0f + 1e-5f) << "never beyond the rim, frame " << i;
        // A thumb that is off the stick has no direction, so letting go and pressing again is not
        // taken for a jump.
        if (lastThumb.Magnitude() > 0.0f && thumb.Magnitude() > 0.0f) {
            ASSERT_LE(AngleBetween(lastThumb, thumb), maxTurn)
                << "a thumb swings, it does not jump; frame " << i;
        }
        const Vector2 w = bot.Waypoint();
        ASSERT_TRUE(std::fabs(w.x) <= 10.0f && std::fabs(w.y) <= 10.0f)
            << "waypoints lie inside the arena";
        const Vector2 p = Player();
        travelled += (p - last).Magnitude();
        last = p;
        lastThumb = thumb;
        // Only places more than 3 units off both axes count as a corner. The index adds 1 for
        // positive x and 2 for positive y: (5, -5) sets entry 1, (-5, 5) entry 2.
        if (std::fabs(p.x) > 3.0f && std::fabs(p.y) > 3.0f)
            quadrant[(p.x > 0 ? 1 : 0) + (p.y > 0 ? 2 : 0)] = true;
    }
    EXPECT_TRUE(quadrant[0] && quadrant[1] && quadrant[2] && quadrant[3])
        << "it ran through every corner of the arena";
    // Full speed for a minute would be 360 units; 70 percent of that is 252, which leaves room for
    // turns.
    EXPECT_GT(travelled, 60.0f * 6.0f * 0.7f) << "the fighter was running most of the minute";
    EXPECT_GE(bot.Stats().waypointsReached, 10);
    EXPECT_TRUE(bot.Stats().located);
}

TEST_F(AutopilotTest, TurnsAwayFromAWallInsteadOfPushingIntoIt) {
    LocateDummy();
    // Walls shut off most of the arena: waypoints past x = 2 cannot be reached.
    runner->wallMax = {2.0f, 11.0f};
    Autopilot bot(7);
    // Stillness is measured as distance from an anchor, not as speed: the timer restarts once the
    // runner is 0.3 units away, so trembling against the wall still counts as standing still.
    double stillSince = 0.0, longestStill = 0.0;
    Vector2 anchor = Player();
    for (int i = 0; i < 60 * 60; ++i) {
        Frame(bot);
        const Vector2 p = Player();
        if ((p - anchor).Magnitude() >= 0.3f) {
            anchor = p;
            stillSince = Time::GameTime();
        }
        longestStill = std::max(longestStill, Time::GameTime() - stillSince);
    }
    EXPECT_GE(bot.Stats().stuckTurns, 1);
    // Noticing takes stuckSeconds; the turn away frees it within a fraction of a second after.
    EXPECT_LT(longestStill, bot.Settings().stuckSeconds + 0.5)
        << "it never stays pinned to the wall";
}

TEST_F(AutopilotTest, AFighterThatCannotMoveMakesItTurnRoundTheOtherWay) {
    LocateDummy();
    // No direction helps now, so getting stuck is certain and its timing depends on the bot alone.
    runner->speed = 0.0f;
    Autopilot bot(3);
    Vector2 heading;
    // The five-second cap ends the loop even if the bot does not notice.
    while (bot.Stats().stuckTurns == 0 && Time::GameTime() < 5.0) {
        // Read before the frame, because the frame that notices the standstill also takes the
        // thumb off. After the loop this holds the last direction pushed.
        heading = bot.Thumb();
        Frame(bot);
    }
    ASSERT_EQ(bot.Stats().stuckTurns, 1);
    EXPECT_NEAR(Time::GameTime(), bot.Settings().stuckSeconds, 2 * kDt);
    // The thumb came off in the frame the bot noticed.
    EXPECT_EQ(bot.Thumb(), Vector2{});
    EXPECT_EQ(stick->Horizontal(), 0.0f);
    EXPECT_EQ(stick->Vertical(), 0.0f);
    const Vector2 before = heading;
    // A quarter of a second for the thumb to go down again and swing to its new direction.
    for (int i = 0; i < 15; ++i) Frame(bot);
    // Straight back would be pi, about 3.14; less 60 degrees that is 2.09, so 2.0 is just inside
    // the allowed spread.
    EXPECT_GE(AngleBetween(before, bot.Thumb()), 2.0f)
        << "back the way it came, give or take 60 degrees";
}

TEST_F(AutopilotTest, WithoutALocatorItSweepsTheStickRoundASlowCircle) {
    Autopilot bot(1);
    const AutopilotSettings& s = bot.Settings();
    bool quadrant[4] = {};
    // As many frames as one turn takes, so the four quadrants are seen only if the circle really
    // closes in that time.
    for (int i = 0; i < static_cast<int>(s.sweepPeriod * 60); ++i) {
        Frame(bot);
        const Vector2 t = bot.Thumb();
        ASSERT_LE(t.Magnitude(), 1.0f + 1e-5f);
        // The first half second is left out: the thumb starts at the centre and has to move out to
        // the sweep's deflection.
        if (Time::GameTime() > 0.5) {
            ASSERT_NEAR(t.Magnitude(), s.sweepDeflection, 1e-4f);
            quadrant[(t.x > 0 ? 1 : 0) + (t.y > 0 ? 2 : 0)] = true;
        }
    }
    EXPECT_TRUE(quadrant[0] && quadrant[1] && quadrant[2] && quadrant[3])
        << "one full turn in sweepPeriod";
    EXPECT_FALSE(bot.Stats().located);
}

TEST_F(AutopilotTest, LetsGoOfTheStickWhileThePlayerIsMissing) {
    LocateDummy();
    Autopilot bot(5);
    for (int i = 0; i < 30; ++i) Frame(bot);
    EXPECT_TRUE(stick->IsOverridden());
    // From here the locator returns false, and a single frame must be enough for the bot to react.
    playerThere = false;
    Frame(bot);
    // Letting go means the override itself is lifted, not just a stick held at zero; a held stick
    // would still shut out other input.
    EXPECT_FALSE(stick->IsOverridden());
    EXPECT_EQ(stick->Horizontal(), 0.0f);
    EXPECT_FALSE(bot.Stats().located);
    playerThere = true;
    // Half a second is enough for the thumb to be well out again.
    for (int i = 0; i < 30; ++i) Frame(bot);
    EXPECT_TRUE(stick->IsOverridden());
    EXPECT_GT(bot.Thumb().Magnitude(), 0.5f);
}

TEST_F(AutopilotTest, TapsTheStartControlOnceEachTimeItShows) {
    Autopilot::SetStartControl("StartButton");
    Button* start = AddStart("StartButton");
    auto* probe = start->GetObject().GetComponent<StartProbe>();
    Autopilot bot(9);
    for (int i = 0; i < 120; ++i) Frame(bot);
    ASSERT_EQ(probe->taps.size(), 1u) << "a start control that stays up is not tapped again";
    // Seen up in the first frame; tapped inside the first frame whose clock is startDelay later, as
    // a finger's tap would run.
    const double seen = kDt;
    EXPECT_GE(probe->taps[0] + 1e-6, seen + bot.Settings().startDelay);
    // Together with the line above this leaves a window one frame wide: not before the delay is
    // over, and not a frame late. The small amounts absorb rounding at both ends.
    EXPECT_LT(probe->taps[0], seen + bot.Settings().startDelay + kDt - 1e-6);
    EXPECT_EQ(bot.Stats().startTaps, 1);

    start->GetObject().SetActive(false);
    // The bot looks once per frame, so the control has to be hidden during one; switched off and
    // on between frames, it would seem to have stayed up.
    Frame(bot);
    start->GetObject().SetActive(true);
    const double shownAgain = Time::GameTime() + kDt;  // seen up by the next frame
    for (int i = 0; i < 60; ++i) Frame(bot);
    ASSERT_EQ(probe->taps.size(), 2u) << "shown again, tapped again";
    EXPECT_GE(probe->taps[1] - shownAgain + 1e-6, bot.Settings().startDelay);
    EXPECT_EQ(bot.Stats().startTaps, 2);
}

TEST_F(AutopilotTest, TheGameNamesItsStartControl) {
    // Both controls are up at the same time, so the choice rests on the name given to the hook,
    // not on which one was made first.
    auto* other = AddStart("StartButton")->GetObject().GetComponent<StartProbe>();
    auto* play = AddStart("Play")->GetObject().GetComponent<StartProbe>();
    Autopilot::SetStartControl("Play");
    Autopilot bot(9);
    for (int i = 0; i < 60; ++i) Frame(bot);
    EXPECT_EQ(play->taps.size(), 1u);
    EXPECT_TRUE(other->taps.empty());
}

TEST_F(AutopilotTest, TheSameSeedDrivesTheSameWayAndAnotherSeedDoesNot) {
    LocateDummy();
    auto run = [this](std::uint64_t seed) {
        // Clock, position and stick go back to the start before each run; left as they were, they
        // would make two runs with one seed differ.
        Time::Reset();
        runner->GetTransform().SetPosition({0, 0, 0});
        stick->SetOverride(false);
        Autopilot bot(seed);
        std::vector<float> trace;
        for (int i = 0; i < 20 * 60; ++i) {
            Frame(bot);
            trace.push_back(bot.Thumb().x);
            trace.push_back(bot.Thumb().y);
        }
        return trace;
    };
    const auto a = run(11);
    // Exact comparison of 1200 frames with two values each: one differing bit anywhere fails.
    EXPECT_EQ(a, run(11));
    EXPECT_NE(a, run(12));
}

// The game's sixteen numbers after seed 5 are drawn once without the bot and once after ten
// seconds of it. They match only if the bot takes its random choices from a generator of its own.
TEST_F(AutopilotTest, LeavesTheGamesRandomNumbersAsTheyWere) {
    LocateDummy();
    auto draws = [] {
        std::vector<std::uint32_t> out;
        for (int i = 0; i < 16; ++i) out.push_back(Random::Next());
        return out;
    };
    Random::SetSeed(5);
    const auto without = draws();
    Random::SetSeed(5);
    Autopilot bot(5);
    for (int i = 0; i < 10 * 60; ++i) Frame(bot);
    // Makes sure the bot did reach and replace waypoints, or the comparison would show nothing.
    ASSERT_GE(bot.Stats().waypointsReached, 1);
    EXPECT_EQ(draws(), without);
}

TEST_F(AutopilotTest, RefusesAnArenaWithoutSize) {
    LogCapture log;
    // A half size of zero in one direction is enough to be refused, even though the other is 5.
    Autopilot::SetArena({1, 1}, {0, 5});
    EXPECT_EQ(log.Errors().size(), 1u);
    LocateDummy();
    Autopilot bot(2);
    for (int i = 0; i < 60; ++i) Frame(bot);
    // The arena from SetUp reaches 10 units either way, and the refused call must not have changed
    // it.
    const Vector2 w = bot.Waypoint();
    EXPECT_TRUE(std::fabs(w.x) <= 10.0f && std::fabs(w.y) <= 10.0f)
        << "the arena set before still holds";
}

// The engine brings no game's names or sizes: told nothing, the bot taps no control, whatever its
// name, and has no arena to roam, so it sweeps the stick even with the player located.
TEST_F(AutopilotTest, ToldNothingItTapsNothingAndSweeps) {
    // Takes away the arena that SetUp gave, so the bot knows neither a control nor a place to
    // roam.
    Autopilot::ResetHooks();
    auto* start = AddStart("StartButton")->GetObject().GetComponent<StartProbe>();
    LocateDummy();
    Autopilot bot(4);
    for (int i = 0; i < 120; ++i) Frame(bot);
    EXPECT_TRUE(start->taps.empty());
    EXPECT_EQ(bot.Stats().startTaps, 0);
    // Sweeping has no waypoints, so the count staying at zero shows that the located player did
    // not set off any roaming.
    EXPECT_EQ(bot.Stats().waypointsReached, 0);
    EXPECT_GT(bot.Thumb().Magnitude(), 0.5f) << "the stick still sweeps";
}

// A scene's hints, its data, name its start control and its arena; they win over the hooks while
// the bot drives that scene, and the hints of another scene are not this scene's.
TEST_F(AutopilotTest, TheScenesHintsNameItsStartControlAndArena) {
    struct Case {
        const char* name;
        bool hintsHere;     // else the hints sit in another scene
        // Zero here means the hints name no arena.
        Vector2 halfSize;   // of the hints
        bool tapsGo;        // "Go" (the hints' control) is tapped, not "Play" (the hook's)
        bool roamsHints;    // waypoints inside the hints' rectangle, round (40, 40)
    };
    const Case cases[] = {
        {"hints in the scene", true, {3, 3}, true, true},
        {"hints of another scene", false, {3, 3}, false, false},
        {"hints without an arena", true, {0, 0}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one scene and one clock; starting the clock again gives them equal
        // conditions.
        Time::Reset();
        Autopilot::SetStartControl("Play");
        Autopilot::SetArena({0, 0}, {10, 10});
        auto* go = AddStart("Go")->GetObject().GetComponent<StartProbe>();
        auto* play = AddStart("Play")->GetObject().GetComponent<StartProbe>();
        Scene other("Other");
        SceneObject* holder = (c.hintsHere ? scene : other).CreateObject("Hints");
        auto* hints = holder->AddComponent<AutopilotHints>();
        hints->startControl = "Go";
        // Far from the hooks' arena of ±10 round the origin, so a waypoint belongs to one
        // rectangle or the other: (41, 38) to the hints', (5, -2) to the hooks'. The runner's
        // walls stop it long before (40, 40); only the choice of waypoint matters.
        hints->arenaCenter = {40, 40};
        hints->arenaHalfSize = c.halfSize;
        LocateDummy();
        Autopilot bot(6);
        bool insideHints = true, anyWaypoint = false;
        for (int i = 0; i < 90; ++i) {
            Frame(bot);
            // A waypoint of zero is taken as "none chosen yet" and skipped.
            if (bot.Stats().located && !(bot.Waypoint() == Vector2{})) {
                anyWaypoint = true;
                const Vector2 w = bot.Waypoint();
                insideHints = insideHints && std::fabs(w.x - 40) <= 3 && std::fabs(w.y - 40) <= 3;
            }
        }
        EXPECT_EQ(go->taps.size(), c.tapsGo ? 1u : 0u);
        EXPECT_EQ(play->taps.size(), c.tapsGo ? 0u : 1u);
        if (c.roamsHints) {
            EXPECT_TRUE(anyWaypoint && insideHints);
        } else if (c.hintsHere) {
            // Hints that are present but lack an arena do not fall back to the hooks' arena.
            EXPECT_FALSE(anyWaypoint) << "no arena in the hints: it sweeps";
        } else {
            EXPECT_TRUE(anyWaypoint && !insideHints) << "the hooks' arena";
        }
        scene.Destroy(&go->GetObject());
        scene.Destroy(&play->GetObject());
        // Hints placed in the other scene go away with that scene at the end of the pass.
        if (c.hintsHere) scene.Destroy(holder);
        // One more frame carries out the destructions, so the next case does not find the old Go,
        // Play or hints beside its own.
        Frame(bot);
    }
}

// The game's objective: run at a point, run from it (staying inside the arena), or roam again.
TEST_F(AutopilotTest, AnObjectiveTakesThePlayerToAPointOrAwayFromItWithinTheArena) {
    LocateDummy();
    Autopilot::Heading heading = Autopilot::Heading::Toward;
    Vector3 point{6, 0, 6};
    // Heading and point are captured by reference, so changing the locals below redirects the bot
    // in the middle of the run.
    Autopilot::SetObjectiveLocator([&](Vector3& p) {
        p = point;
        return heading;
    });
    Autopilot bot(5);
    // The point is about 8.5 units from the start, some 1.4 s at full speed; the rest of the six
    // seconds tests that the bot stays near it.
    for (int i = 0; i < 6 * 60; ++i) Frame(bot);
    // At full deflection and a thumb's turn rate it circles the point closely.
    EXPECT_LT((Player() - Vector2{6, 6}).Magnitude(), 2.0f) << "it ran at the point";
    // Counted when the bot turns to a point, not per frame: 360 frames toward the same one are a
    // single approach.
    EXPECT_EQ(bot.Stats().approaches, 1);

    heading = Autopilot::Heading::Away;
    point = {0, 0, 0};
    float nearest = 100.0f;
    for (int i = 0; i < 6 * 60; ++i) {
        Frame(bot);
        // The first three seconds are for getting away from the centre; the nearest distance is
        // taken from the time after that.
        if (i > 3 * 60) nearest = std::min(nearest, Player().Magnitude());
    }
    EXPECT_GT(nearest, 7.0f) << "it keeps away from the point, out toward the arena's edge";

    heading = Autopilot::Heading::Toward;
    Frame(bot);
    // One frame with the heading back at Toward is enough to count a new approach.
    EXPECT_EQ(bot.Stats().approaches, 2);
    // Roam is the locator's way of saying there is no objective, although it is still installed.
    heading = Autopilot::Heading::Roam;
    for (int i = 0; i < 20 * 60; ++i) Frame(bot);
    EXPECT_GE(bot.Stats().waypointsReached, 1) << "without an objective it roams again";
}
