#pragma once

#include <vector>

#include "engine/core/Core.h"
#include "engine/nav/NavMesh.h"

namespace engine {
class Registry;
}

namespace game {

class MovingControl;

// The bot that drives one opponent: it wanders, chases and stops to throw along routes on the
// arena's navigation mesh, hunting every other fighter of the roster. It steers its fighter from
// corner to corner itself, once per physics step and only while the match runs.
class Enemy : public engine::Component {
public:
    enum class State { search = 0, moving = 1 };

    std::vector<engine::Vector3> points;  // corners of the route still ahead, next one first
    State state = State::search;
    engine::Ref<MovingControl> _movingControl;
    engine::Vector3 targetPos;                // the last destination planned for
    engine::Ref<engine::SceneObject> target;  // the fighter chased; empty while wandering
    float timer = 0.0f;                       // seconds of moving steps since the last re-plan
    float dist = 20.0f;      // how far it looks for a fighter to chase (world units)
    float minDist = 10.0f;   // how near a fighter must be before it stops to attack
    float randValue = 0.4f;  // a search draw at or below this wanders instead

    // A corner this near counts as reached; fighters this near are crowding.
    static constexpr float kCornerRadius = 0.4f;
    static constexpr float kCrowdRadius = 0.4f;
    // A fighter this near or nearer is never attacked: too close to throw at.
    static constexpr float kMinAttackRange = 2.5f;
    static constexpr float kReplanSeconds = 1.0f;
    // A bot steered along a route for this long that moved less than kStuckDistance is held up
    // (pinned against a prop or another body) and heads elsewhere instead of pushing on.
    static constexpr float kStuckSeconds = 1.0f;
    static constexpr float kStuckDistance = 0.3f;

    void OnStart() override;
    void OnPhysicsStep() override;

    void Search();
    void Moving();
    // Gives up any chase and heads for a random mesh point 5 to 10 units away.
    void RandomPos();
    // A fresh route to the point; enters `moving` when there is one.
    void ToGo(engine::Vector3 point);
    // A new route toward a chased fighter's new position, from where the opponent stands.
    void ToGoMoving(engine::Vector3 point);
    // Puts the opponent back onto the navigation mesh when it stands just off it.
    void Fix();
    // Gives up the blocked route for a wander point on the side away from the corner it was
    // pushing toward, so that the new route cannot lead straight back into the obstacle.
    void Unstick();
    // Gives up any chase and heads for a random mesh point 5 to 10 units away, mirrored to the
    // other side when it lies toward `blocked` (zero: any side).
    void WanderAwayFrom(engine::Vector3 blocked);
    // Seconds steered along a route since the last check for being held up, and how many times
    // this bot has been found held up and sent elsewhere.
    float StuckClock() const { return stuckClock_; }
    int Unsticks() const { return unsticks_; }

    // The nearest roster fighter other than this one strictly within radius (ties: the one that
    // joined first), or null; its distance in `distance`.
    // When `crowded` is given, it is also told whether anyone is nearer than kCrowdRadius, so
    // that one pass over the roster serves both questions of a moving step.
    MovingControl* NearestFighter(float radius, float* distance = nullptr,
                                  bool* crowded = nullptr) const;
    // The chased fighter's place in the roster, or -1 when wandering or it is gone.
    int ChasedIndex() const;

    static void Register(engine::Registry& r);

private:
    engine::NavMeshPath path_;  // kept so that a re-plan reuses its corner storage
    // Where the bot stood when the held-up clock last started, and that clock: it runs only in
    // steps that steer the fighter along a route, so a throw's hold or a wait is not mistaken
    // for being pinned.
    engine::Vector3 stuckFrom_;
    float stuckClock_ = 0.0f;
    int unsticks_ = 0;
};

const char* ToString(Enemy::State s);

}  // namespace game
