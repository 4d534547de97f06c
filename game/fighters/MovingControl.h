#pragma once

#include <vector>

#include "engine/core/Core.h"
#include "engine/data/Registry.h"

namespace engine {
class Animator;
struct AnimParameterId;
class RigidBody;
}  // namespace engine

namespace game {

class Kq_Spline;

// What makes a scene object a fighter, player and opponents alike: running under a requested
// direction, the timed turn toward a target, hit points, death and growth after a kill, and the
// hand that grows and throws balls.
class MovingControl : public engine::Component {
public:
    engine::Ref<engine::RigidBody> _rb;
    engine::Ref<engine::Animator> _animator;  // first one on the fighter or below: the body model's
    engine::Quaternion startRot;              // world rotation at creation
    bool isEnemy = false;
    int speed = 0;     // world units per second
    int speedRot = 0;  // turning rate factor
    bool isVeto = false;  // while true Moving ignores the requested direction
    engine::Ref<engine::SceneObject> ball;  // the ball held in the hand, once grown
    engine::Ref<engine::Transform> pos;     // hand anchor
    engine::RoutineHandle cd;               // ball preparation
    int hp = 0;
    bool typeAttack = false;  // aimed mode
    float distRad = 0.0f;     // attack radius, world units
    float maxDistRad = 0.0f;
    engine::Ref<MovingControl> target;
    engine::RoutineHandle rot;  // the turn started by Moving; empty when idle
    engine::Ref<engine::SceneObject> lastPoint;
    engine::Ref<engine::SceneObject> middlePoint;
    engine::Ref<Kq_Spline> curve;
    engine::RoutineHandle attack;
    float cdTimeScale = 0.0f;  // seconds a new ball takes to grow
    float cdTimeSpawn = 0.0f;  // seconds before a new ball appears
    engine::Template coin;
    std::vector<engine::Vector3> points2;
    float EnemyStartCd = 1.5f;  // an opponent's throw lock, seconds
    float sizeMod = 1.0f;       // scale factor per kill
    // Raised by each counted hit once its point is taken, before a death is handled. Scene data
    // binds what shows it (the bar's hearts: HealthController.HpChange).
    engine::MethodEvent onHpLost;

    // Read-outs for the match report, not part of the fight's rules.
    int fighterId = -1;  // joining number in the match, 0 first
    int kills = 0;       // deaths this fighter's balls caused

    // Samples of the throw arc in aimed mode.
    static constexpr int kArcSamples = 15;
    // Where the arc's middle node sits, as a fraction of the distance to the target.
    static constexpr float kMiddleFraction = 0.56f;
    // Game seconds a released ball lives at most.
    static constexpr float kBallLifetime = 5.0f;

    // A requested direction this long or shorter means "stand".
    static constexpr float kStandLength = 0.02f;

    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
    void OnDestroy() override;

    // One physics step under the requested running direction.
    void Moving(engine::Vector3 dir);
    // Turns toward b, the fraction of the way bounded by t; run it on this fighter.
    engine::Routine RotateTo(engine::Ref<engine::SceneObject> b, float t);
    // Degrees in [-180, 180]; with a = +z and n = +y, positive toward +x, and +180 straight behind.
    static float SignedAngleBetween(engine::Vector3 a, engine::Vector3 b, engine::Vector3 n);
    // One counted hit; mc is the attacker, or none.
    void DellHp(engine::Ref<MovingControl> mc);
    // Growth after a kill; run it on the attacker.
    engine::Routine NewSize();
    engine::Routine OnDie();
    engine::Routine Delay(float t);

    // Ball preparation: wait t2, make a ball in the hand and grow it over t1.
    engine::Routine CD(float t1, float t2);
    // An opponent's throw at pl: stop, raise "isBall", turn toward pl, and move again 0.3 to
    // 0.6 s later. Ends at once, leaving `attack` empty, without a ball or under the throw lock.
    engine::Routine AttackEnemy(engine::Ref<engine::SceneObject> pl);
    // Starts AttackEnemy and keeps its handle in `attack`. An attempt that would end at once
    // has the same effect without a routine being made, so a bot that tries every step under
    // the throw lock allocates nothing.
    void StartAttackEnemy(engine::Ref<engine::SceneObject> pl);
    // A ball in the hand and the throw lock run out.
    bool CanAttackEnemy() const { return ball && !(EnemyStartCd > 0.0f); }
    // The nearest other fighter of the roster strictly within distRad (ties: roster order), or
    // none; moves lastPoint onto it when found.
    engine::Ref<MovingControl> Search();
    // Releases the held ball: aimed along points2 when in aimed mode with a target, otherwise
    // straight along the facing. Nothing happens with an empty hand.
    void Attack();

    // True for the fighter the player steers.
    bool IsPlayers() const;

    static void Register(engine::Registry& r);

private:
    // Aimed mode's per-frame part once a target is found: the arc's nodes, its samples and the
    // aim preview.
    void Aim(MovingControl& aimed);

    void SetAnimBool(engine::AnimParameterId parameter, bool value);
    bool GetAnimBool(engine::AnimParameterId parameter) const;
    // Binding targets for animation and scene data, which call methods without arguments.
    void OnDieEvent();
};

}  // namespace game
