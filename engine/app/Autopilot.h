#pragma once

// A simple bot in place of the player (--autopilot): it taps the start control, then holds the
// on-screen stick through Joystick::SetOverride as a thumb would (the stick swings round at a
// limited rate, never beyond the rim) and keeps the player's fighter running around the arena.
//
// With a player locator and an arena rectangle it steers toward waypoints picked inside the
// rectangle; on reaching one it picks the next. When the fighter has not moved for a while (against a wall or an
// obstacle, or held by the game) it lifts the thumb for a frame and pushes the other way, back the
// way it came give or take 60 degrees, for a moment, then heads for a new waypoint. Without a
// locator or an arena it sweeps the stick round a slow circle. Stick right is world +x and stick up is world
// +z, the way the game's camera looks.
//
// With an objective locator as well, the game may name a point on the ground to run at or to run
// from instead of the waypoints (a fight: at the nearest opponent while a ball is in hand, away
// from it otherwise); getting stuck turns it away the same way, and with no objective it roams.
//
// Engine code knows nothing of the game. The scene says which control starts play and what to
// roam through an AutopilotHints component in its data; the game says where the player's fighter
// is through the locator hook. The start-control and arena hooks below stand in for a scene
// without hints (tests, tools); without either there is nothing to tap and no arena.
//
// Deterministic: waypoints and turns come from the bot's own generator (SplitMix64 seeded with the
// run's seed), so a run with the same seed replays exactly, and the game's own random numbers are
// the same with or without the bot.

#include <cstdint>
#include <functional>
#include <string>

#include "engine/app/ControlLookup.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace engine {

class AutopilotHints;
class Button;
class Joystick;
class Scene;

struct AutopilotSettings {
    // Game seconds after a start screen appears before the bot taps it, as a person reads first.
    float startDelay = 0.5f;
    // A waypoint this close (x-z distance) counts as reached.
    float reachRadius = 1.5f;
    // Less movement than stuckDistance over stuckSeconds means the fighter is stuck.
    float stuckSeconds = 1.0f;
    float stuckDistance = 0.3f;
    // How long the bot runs the other way after getting stuck.
    float detourSeconds = 0.8f;
    // How fast the thumb swings the stick round, radians per game second.
    float turnRate = 6.0f;
    // How far the stick is pushed (0..1 of the rim).
    float deflection = 1.0f;
    // Without a locator: one turn of the stick in this many game seconds, at this deflection.
    float sweepPeriod = 8.0f;
    float sweepDeflection = 0.8f;
};

// What the run's report shows of the bot.
struct AutopilotStats {
    int startTaps = 0;
    int waypointsReached = 0;
    int stuckTurns = 0;
    int approaches = 0;  // times the objective turned from none or "away" to "toward"
    bool located = false;  // the locator found the player in the last frame
};

class Autopilot {
public:
    // Where the player's fighter is, in world space; false while there is none (not spawned yet,
    // dead, between scenes).
    using PlayerLocator = std::function<bool(Vector3& position)>;
    // What the player's fighter should run at or from now, in world space.
    enum class Heading { Roam, Toward, Away };
    using ObjectiveLocator = std::function<Heading(Vector3& point)>;

    // ---- class-wide hooks the game sets ----
    static void SetPlayerLocator(PlayerLocator locator);
    // Roam (or no locator): the waypoints; Toward / Away: straight at `point`, or away from it
    // within the arena.
    static void SetObjectiveLocator(ObjectiveLocator locator);
    // The object name of the control that starts play, for scenes without hints (default: none).
    static void SetStartControl(std::string name);
    // The rectangle waypoints are picked in, on the ground plane: centre (x, z) and half size,
    // for scenes without hints (default: none). Keep it inside the walls by a fighter's width.
    static void SetArena(Vector2 centerXZ, Vector2 halfSizeXZ);
    // Back to the defaults (no locators, start control or arena); for tests.
    static void ResetHooks();
    static const std::string& StartControl();
    // What the bot uses in `scene`: its AutopilotHints when it has some, else the hooks.
    static const std::string& StartControlFor(const Scene& scene);
    // False when there is no arena to roam.
    static bool ArenaFor(const Scene& scene, Vector2& center, Vector2& halfSize);

    explicit Autopilot(std::uint64_t seed, AutopilotSettings settings = {});

    // One frame's worth of thumb, in the app's input hook before the frame runs: sets the stick for
    // the frame whose game time is frameGameTime, and when a start control is up, taps it inside
    // that frame's input phase (InputPhase.h; the bot must outlive the frame). Null scene: nothing
    // to do.
    void Update(Scene* scene, double frameGameTime);

    const AutopilotStats& Stats() const { return stats_; }
    // The stick value held in the last update (0, 0 when none is held).
    Vector2 Thumb() const { return thumb_; }
    Vector2 Waypoint() const { return waypoint_; }
    const AutopilotSettings& Settings() const { return settings_; }

private:
    static const AutopilotHints* SceneHints(const Scene& scene);
    void TapStart(Scene& scene, double t);
    Vector2 Steer(Vector2 position, double t);
    // The direction for an objective, or false to roam.
    bool Objective(Vector2 position, Vector2& direction);
    Vector2 Sweep(double t) const;
    void PickWaypoint(Vector2 from);
    void Swing(Vector2 want, float dt);
    void LetGo();
    float NextUnit();  // 0..1

    AutopilotSettings settings_;
    AutopilotStats stats_;
    std::uint64_t rng_;
    double lastTime_ = 0.0;
    bool started_ = false;  // the first update has run

    // Start screen.
    TappableButtonFinder startFinder_;
    Ref<Button>
        tapped_;  // the start control last tapped; a new one (after a reload) is tapped again
    double startSeenAt_ = -1.0;  // when the current start control was first seen up; < 0: none seen

    // Steering.
    Vector2 arenaCenter_, arenaHalfSize_;  // the arena of the frame being steered
    Ref<Joystick> stick_;
    Vector2 thumb_;
    Vector2 waypoint_;
    bool haveWaypoint_ = false;
    Vector2 progressFrom_;  // where the fighter was at progressAt_
    double progressAt_ = 0.0;
    Vector2 detour_;
    double detourUntil_ = -1.0;
    bool lift_ = false;  // the thumb comes off the stick this frame
    Heading lastHeading_ = Heading::Roam;
};

}  // namespace engine
