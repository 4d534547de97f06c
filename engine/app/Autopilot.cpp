#include "engine/app/Autopilot.h"

#include <algorithm>
#include <cmath>

#include "engine/app/AutopilotHints.h"
#include "engine/app/ControlLookup.h"
#include "engine/app/InputPhase.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Joystick.h"

namespace engine {
namespace {

// Set in code; a scene's AutopilotHints takes their place while the bot drives that scene.
struct Hooks {
    Autopilot::PlayerLocator locator;
    Autopilot::ObjectiveLocator objective;
    std::string startControl;  // none: nothing to tap
    bool hasArena = false;     // none: sweep instead of roaming
    Vector2 center{0.0f, 0.0f};
    Vector2 halfSize{0.0f, 0.0f};
};

Hooks& TheHooks() {
    static Hooks hooks;
    return hooks;
}

constexpr float kPi = 3.14159265358979f;
// How fast the thumb pushes the stick out or lets it back, in rim lengths per game second.
constexpr float kPushRate = 5.0f;
// A turn away from a wall: straight back, give or take this much.
constexpr float kDetourSpread = kPi / 3.0f;
// Slack for game-time comparisons made on summed float frame times.
constexpr double kTimeSlack = 1e-6;

float Length(Vector2 v) { return v.Magnitude(); }

// Angle of a stick direction, 0 at up (+v), growing toward right (+h).
float AngleOf(Vector2 v) { return std::atan2(v.x, v.y); }
Vector2 FromAngle(float a, float length) { return {std::sin(a) * length, std::cos(a) * length}; }

float WrapAngle(float a) {
    a = std::fmod(a + kPi, 2.0f * kPi);
    if (a < 0.0f) a += 2.0f * kPi;
    return a - kPi;
}

}  // namespace

void Autopilot::SetPlayerLocator(PlayerLocator locator) { TheHooks().locator = std::move(locator); }

void Autopilot::SetObjectiveLocator(ObjectiveLocator locator) {
    TheHooks().objective = std::move(locator);
}

void Autopilot::SetStartControl(std::string name) { TheHooks().startControl = std::move(name); }

void Autopilot::SetArena(Vector2 centerXZ, Vector2 halfSizeXZ) {
    if (!(halfSizeXZ.x > 0.0f) || !(halfSizeXZ.y > 0.0f)) {
        Log::Error(
            "Autopilot::SetArena: the half size must be positive on both axes; the arena stays as "
            "it was");
        return;
    }
    TheHooks().hasArena = true;
    TheHooks().center = centerXZ;
    TheHooks().halfSize = halfSizeXZ;
}

void Autopilot::ResetHooks() { TheHooks() = Hooks{}; }

const std::string& Autopilot::StartControl() { return TheHooks().startControl; }

const AutopilotHints* Autopilot::SceneHints(const Scene& scene) {
    const AutopilotHints* h = AutopilotHints::current.Get();
    return h && &h->GetScene() == &scene ? h : nullptr;
}

const std::string& Autopilot::StartControlFor(const Scene& scene) {
    if (const AutopilotHints* h = SceneHints(scene)) return h->startControl;
    return TheHooks().startControl;
}

bool Autopilot::ArenaFor(const Scene& scene, Vector2& center, Vector2& halfSize) {
    if (const AutopilotHints* h = SceneHints(scene)) {
        center = h->arenaCenter;
        halfSize = h->arenaHalfSize;
        return h->HasArena();
    }
    center = TheHooks().center;
    halfSize = TheHooks().halfSize;
    return TheHooks().hasArena;
}

Autopilot::Autopilot(std::uint64_t seed, AutopilotSettings settings)
    : settings_(settings), rng_(seed ^ 0x6A09E667F3BCC909ull) {}

float Autopilot::NextUnit() {
    // SplitMix64: small, fast and the same on every platform.
    std::uint64_t z = (rng_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<float>(z >> 40) * (1.0f / 16777216.0f);
}

void Autopilot::Update(Scene* scene, double t) {
    const float dt = started_ ? static_cast<float>(std::max(0.0, t - lastTime_)) : 0.0f;
    started_ = true;
    lastTime_ = t;
    if (!scene) return;

    TapStart(*scene, t);

    Joystick* stick = stick_.Get();
    if (!stick) {
        stick = FindStick(*scene);
        stick_.Reset(stick);
    }
    if (!stick) return;

    Vector2 want;
    const PlayerLocator& locate = TheHooks().locator;
    if (locate && ArenaFor(*scene, arenaCenter_, arenaHalfSize_)) {
        Vector3 p;
        stats_.located = locate(p);
        if (!stats_.located) {
            LetGo();
            return;
        }
        want = Steer({p.x, p.z}, t);
    } else {
        want = Sweep(t);
    }
    if (lift_) {
        // Stuck: the thumb comes off for a frame and presses again the other way, quicker than
        // swinging round through directions the wall blocks as well.
        lift_ = false;
        thumb_ = {};
    } else {
        Swing(want, dt);
    }
    stick->SetOverride(true, thumb_.x, thumb_.y);
}

void Autopilot::TapStart(Scene& scene, double t) {
    const std::string& name = StartControlFor(scene);
    Button* b = name.empty() ? nullptr : startFinder_.Find(scene, name);
    if (!b) {
        // Gone or hidden: the next time one is up is a new showing.
        startSeenAt_ = -1.0;
        tapped_.Reset();
        return;
    }
    if (tapped_ == b) return;  // tapped in this showing already; the game may keep it up a while
    if (startSeenAt_ < 0.0) startSeenAt_ = t;
    if (t - startSeenAt_ + kTimeSlack < settings_.startDelay) return;
    // The click runs inside the frame, where a finger's would.
    tapped_.Reset(b);
    InputPhaseQueue::Post(scene, [this, button = Ref<Button>(b)](Scene&) {
        if (Button* target = button.Get(); target && target->Click()) ++stats_.startTaps;
    });
}

Vector2 Autopilot::Sweep(double t) const {
    const float period = settings_.sweepPeriod > 0.0f ? settings_.sweepPeriod : 1.0f;
    const double turns = t / period;
    const float a = static_cast<float>((turns - std::floor(turns)) * 2.0 * kPi);
    return FromAngle(a, std::clamp(settings_.sweepDeflection, 0.0f, 1.0f));
}

Vector2 Autopilot::Steer(Vector2 pos, double t) {
    const float push = std::clamp(settings_.deflection, 0.0f, 1.0f);
    if (!haveWaypoint_) {
        PickWaypoint(pos);
        progressFrom_ = pos;
        progressAt_ = t;
    }
    if (Length(pos - progressFrom_) >= settings_.stuckDistance) {
        progressFrom_ = pos;
        progressAt_ = t;
    }
    if (t < detourUntil_) return detour_;

    if (t - progressAt_ + kTimeSlack >= settings_.stuckSeconds) {
        ++stats_.stuckTurns;
        const float thumbLength = Length(thumb_);
        const Vector2 heading = thumbLength > 1e-3f ? thumb_ : waypoint_ - pos;
        const float back = AngleOf(heading) + kPi + (NextUnit() * 2.0f - 1.0f) * kDetourSpread;
        detour_ = FromAngle(back, push);
        detourUntil_ = t + settings_.detourSeconds;
        lift_ = true;
        progressFrom_ = pos;
        progressAt_ = t;
        PickWaypoint(pos);
        return detour_;
    }

    Vector2 toward;
    if (Objective(pos, toward)) return toward;

    Vector2 to = waypoint_ - pos;
    if (Length(to) <= settings_.reachRadius) {
        ++stats_.waypointsReached;
        PickWaypoint(pos);
        to = waypoint_ - pos;
    }
    const float d = Length(to);
    return d > 1e-6f ? to * (push / d) : Vector2{};
}

bool Autopilot::Objective(Vector2 pos, Vector2& direction) {
    const ObjectiveLocator& locate = TheHooks().objective;
    Vector3 p;
    const Heading heading = locate ? locate(p) : Heading::Roam;
    if (heading == Heading::Toward && lastHeading_ != Heading::Toward) ++stats_.approaches;
    lastHeading_ = heading;
    if (heading == Heading::Roam) return false;
    const float push = std::clamp(settings_.deflection, 0.0f, 1.0f);
    Vector2 to = Vector2{p.x, p.z} - pos;
    if (heading == Heading::Away) {
        // Away from the point but toward the arena's inside, so a fighter near a wall slides
        // along it instead of pressing into it.
        const float d = Length(to);
        const Vector2 from = d > 1e-6f ? to * (-1.0f / d) : Vector2{0.0f, 1.0f};
        const Vector2 aim{std::clamp(pos.x + from.x * 4.0f, arenaCenter_.x - arenaHalfSize_.x,
                                     arenaCenter_.x + arenaHalfSize_.x),
                          std::clamp(pos.y + from.y * 4.0f, arenaCenter_.y - arenaHalfSize_.y,
                                     arenaCenter_.y + arenaHalfSize_.y)};
        to = aim - pos;
    }
    const float d = Length(to);
    direction = d > 1e-6f ? to * (push / d) : Vector2{};
    return true;
}

void Autopilot::PickWaypoint(Vector2 from) {
    const Vector2 center = arenaCenter_, half = arenaHalfSize_;
    // A good run across the arena rather than a short hop: at least half the smaller half size
    // away, else the farthest of a few tries.
    const float wanted = 0.5f * std::min(half.x, half.y);
    Vector2 best;
    float bestDistance = -1.0f;
    for (int i = 0; i < 8; ++i) {
        const Vector2 c{center.x + (NextUnit() * 2.0f - 1.0f) * half.x,
                        center.y + (NextUnit() * 2.0f - 1.0f) * half.y};
        const float d = Length(c - from);
        if (d > bestDistance) {
            best = c;
            bestDistance = d;
        }
        if (d >= wanted) break;
    }
    waypoint_ = best;
    haveWaypoint_ = true;
}

void Autopilot::Swing(Vector2 want, float dt) {
    float wantLength = Length(want);
    if (wantLength > 1.0f) {
        want = want / wantLength;
        wantLength = 1.0f;
    }
    const float length = Length(thumb_);
    const float step = kPushRate * dt;
    const float newLength = length < wantLength ? std::min(wantLength, length + step)
                                                : std::max(wantLength, length - step);
    float angle;
    if (wantLength <= 1e-6f) {
        angle = length > 1e-6f ? AngleOf(thumb_) : 0.0f;
    } else if (length <= 1e-3f) {
        angle = AngleOf(want);  // from the centre the thumb goes straight where it wants
    } else {
        const float current = AngleOf(thumb_);
        const float turn = std::clamp(WrapAngle(AngleOf(want) - current), -settings_.turnRate * dt,
                                      settings_.turnRate * dt);
        angle = current + turn;
    }
    thumb_ = FromAngle(angle, std::min(newLength, 1.0f));
    // sin and cos of a length up to 1 keep each axis in -1..1; hold the rim exactly all the same.
    thumb_.x = std::clamp(thumb_.x, -1.0f, 1.0f);
    thumb_.y = std::clamp(thumb_.y, -1.0f, 1.0f);
}

void Autopilot::LetGo() {
    thumb_ = {};
    if (Joystick* stick = stick_.Get()) stick->SetOverride(false);
}

}  // namespace engine
