#include "game/fighters/MovingControl.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/data/Registry.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/LineRenderer.h"
#include "game/fighters/AnimatorEventsController.h"
#include "game/fighters/HeldBall.h"
#include "game/fighters/PlayerController.h"
#include "game/match/GameController.h"
#include "game/match/MatchEvents.h"
#include "game/spline/Kq_Spline.h"

namespace game {

using namespace engine;

namespace {
// Looked up once: "isRunning" is set every physics step.
const AnimParameterId kIsRunning = Animator::ParameterId("isRunning");
const AnimParameterId kIsBall = Animator::ParameterId("isBall");
const AnimParameterId kDie = Animator::ParameterId("die");
const AnimParameterId kRun = Animator::ParameterId("run");
const AnimParameterId kPush = Animator::ParameterId("push");
}  // namespace

void MovingControl::OnCreate() {
    _rb = GetComponent<RigidBody>();
    startRot = GetTransform().Rotation();
    _animator = GetComponentInChildren<Animator>();
    EnemyStartCd = 2.0f;
}

void MovingControl::OnStart() {
    if (GameController* gc = GameController::gController.Get()) {
        gc->players.emplace_back(this);
        fighterId = gc->combat.fightersJoined++;
    }
    if (!GetComponent<PlayerController>()) isEnemy = true;
    // Aimed mode can come with any counted hit of a fighter that is no opponent, and its first
    // aimed frame reads the arc as the frame before built it: that arc keeps its every-frame
    // build. An opponent's arc is only drawn, so it builds only while the overlay shows it.
    if (Kq_Spline* arc = curve.Get()) arc->SetHeld(!isEnemy);
    cd = StartRoutine(CD(0.1f, 0.1f));
}

bool MovingControl::IsPlayers() const {
    PlayerController* player = PlayerController::player.Get();
    return player && player->_movingControl.Get() == this;
}

void MovingControl::SetAnimBool(AnimParameterId parameter, bool value) {
    if (Animator* a = _animator.Get()) a->SetBool(parameter, value);
}

bool MovingControl::GetAnimBool(AnimParameterId parameter) const {
    const Animator* a = _animator.Get();
    return a && a->GetBool(parameter);
}

void MovingControl::Moving(Vector3 dir) {
    if (isVeto) return;
    if (isEnemy) EnemyStartCd -= Time::DeltaTime();
    RigidBody* body = _rb.Get();
    if (dir.Magnitude() <= kStandLength) {
        if (body) body->SetVelocity(Vector3::Zero());
        // Only the first standing step after running turns toward the target: the flag is
        // cleared right below.
        if (target && typeAttack && !rot && GetAnimBool(kIsRunning))
            rot = StartRoutine(RotateTo(Ref<SceneObject>(&target->GetObject()), 0.2f));
        SetAnimBool(kIsRunning, false);
        return;
    }
    const Quaternion look = Quaternion::LookRotation(Vector3{dir.x, 0.0f, dir.z});
    // The player's stick is measured from the fighter's facing at creation.
    const Quaternion goal = IsPlayers() ? look * startRot : look;
    Transform& t = GetTransform();
    t.SetRotation(Quaternion::Lerp(t.Rotation(), goal, Time::DeltaTime() * static_cast<float>(speedRot)));
    const Vector3 f = t.Forward();
    if (body) {
        const float up = body->Velocity().y;
        body->SetVelocity({f.x * static_cast<float>(speed), up, f.z * static_cast<float>(speed)});
    }
    SetAnimBool(kIsRunning, true);
}

Routine MovingControl::RotateTo(Ref<SceneObject> b, float t) {
    Transform& self = GetTransform();
    const Quaternion start = self.Rotation();
    Quaternion goal = start;
    if (b) {
        const Vector3 d = (self.Position() - b->GetTransform().Position()).Normalized();
        goal = Quaternion::LookRotation(Vector3{-d.x, 0.0f, -d.z});
    }
    float i = 0.0f;
    for (;;) {
        if (i >= t) {
            rot.Reset();
            co_return;
        }
        i += Time::DeltaTime() * static_cast<float>(speedRot) * 1.2f;
        self.SetRotation(Quaternion::Lerp(start, goal, i));
        co_await NextFrame();
    }
}

float MovingControl::SignedAngleBetween(Vector3 a, Vector3 b, Vector3 n) {
    float angle = 0.0f;
    const float lengths = a.Magnitude() * b.Magnitude();
    if (lengths > 1e-15f) {
        const float c = std::clamp(Vector3::Dot(a, b) / lengths, -1.0f, 1.0f);
        angle = std::acos(c) * Mathf::Rad2Deg;
    }
    const float s = Vector3::Dot(Vector3::Cross(a, b), n) < 0.0f ? -1.0f : 1.0f;
    return angle * s;
}

void MovingControl::DellHp(Ref<MovingControl> mc) {
    // A hit on a fighter that is already down repeats the death: another log line, another
    // destruction request, more coins, another growth of the attacker.
    hp -= 1;
    onHpLost.Invoke();
    if (hp > 0) return;
    Log::Debug("нет хп");
    MovingControl* attacker = mc.Get();
    if (GameController* gc = GameController::gController.Get())
        gc->combat.deaths.push_back({Time::GameTime(), fighterId, IsPlayers(), attacker ? attacker->fighterId : -1});
    if (attacker) ++attacker->kills;
    Destroy(&GetObject());
    if (isEnemy) {
        const int n = Random::Range(5, 10);
        const Vector3 at = GetTransform().Position();
        for (int k = 0; k < n; ++k) {
            SceneObject* c = Instantiate(coin, at, Quaternion::Identity());
            // Drawn into locals: the order of the draws is part of a replayable match.
            const float u = Random::Range(-0.5f, 0.5f);
            const float w = Random::Range(-0.5f, 0.5f);
            const float ex = Random::Range(0.0f, 360.0f);
            const float ey = Random::Range(0.0f, 360.0f);
            const float ez = Random::Range(0.0f, 360.0f);
            if (!c) continue;
            Transform& ct = c->GetTransform();
            ct.SetPosition(ct.Position() + Vector3{u, 1.0f, w});
            ct.SetRotation(Quaternion::Euler(ex, ey, ez));
        }
    }
    if (attacker) attacker->StartRoutine(attacker->NewSize());
}

Routine MovingControl::NewSize() {
    Transform& t = GetTransform();
    const Vector3 s0 = t.LocalScale();
    const Vector3 s1 = s0 * sizeMod;
    float i = 0.0f;
    for (;;) {
        t.SetLocalScale(Vector3::Lerp(s0, s1, Mathf::Clamp01(i)));
        i += Time::DeltaTime();
        co_await NextFrame();
        if (i >= 1.0f) break;
    }
    // The camera pulls back when this is the player's fighter.
    MatchEvents::FighterGrew(*this);
}

Routine MovingControl::OnDie() {
    SetAnimBool(kDie, true);
    isVeto = true;
    co_await Wait(0.25f);
    if (RigidBody* body = _rb.Get()) body->SetVelocity(Vector3::Zero());
    co_await Wait(0.25f);
    SetAnimBool(kDie, false);
    isVeto = false;
}

Routine MovingControl::Delay(float t) {
    isVeto = true;
    SetAnimBool(kRun, false);
    SetAnimBool(kPush, false);
    co_await Wait(t);
    isVeto = false;
    SetAnimBool(kRun, true);
    SetAnimBool(kPush, true);
}

Routine MovingControl::CD(float t1, float t2) {
    co_await Wait(t2);
    GameController* gc = GameController::gController.Get();
    // Without a hand anchor the ball is held at the fighter itself.
    Transform* hand = pos ? pos.Get() : &GetTransform();
    Ref<SceneObject> b;
    Vector3 e = Vector3::One();
    if (gc && gc->ball) b = Instantiate(gc->ball, hand->Position(), hand->Rotation());
    if (SceneObject* made = b.Get()) {
        ++gc->combat.ballsCreated;
        Transform& bt = made->GetTransform();
        e = bt.LocalScale();
        if (HeldBall* held = made->GetComponent<HeldBall>()) held->SetThrower(this);
        bt.SetParent(hand, true);
        // Held and after the release alike, the ball never touches its own thrower.
        Collider* own = GetComponent<Collider>();
        Collider* its = made->GetComponentInChildren<Collider>(true);
        if (own && its) Physics::IgnoreCollision(its, own, true);
    }
    const Vector3 s = e * 0.001f;
    float i = 0.0f;
    while (i < 1.0f) {
        // A growth time of 0 (or less) reaches full size in the first step.
        i += t1 > 0.0f ? Time::DeltaTime() / t1 : 1.0f;
        if (b) b->GetTransform().SetLocalScale(Vector3::Lerp(s, e, Mathf::Clamp01(i)));
        co_await NextFrame();
    }
    if (b) {
        b->GetTransform().SetLocalScale(e);
        ball = b;
    }
    if (isEnemy) {
        co_await Wait(Random::Range(0.0f, 1.0f));
        cd.Reset();
        co_return;
    }
    SetAnimBool(kIsBall, true);
    cd.Reset();
}

void MovingControl::OnFrame() {
    GameController* gc = GameController::gController.Get();
    // Without a ball template no ball can come, so the hand does not keep trying every frame.
    if (!cd && !ball && gc && gc->ball) cd = StartRoutine(CD(cdTimeScale, cdTimeSpawn));
    if (!typeAttack) return;
    target = Search();
    if (MovingControl* aimed = target.Get()) {
        Aim(*aimed);
        return;
    }
    if (gc) {
        if (SceneObject* arrow = gc->arrow.Get()) arrow->SetActive(false);
        if (LineRenderer* lr = gc->lr.Get()) lr->SetEnabled(false);
    }
}

Ref<MovingControl> MovingControl::Search() {
    GameController* gc = GameController::gController.Get();
    if (!gc) return {};
    const Vector3 at = GetTransform().Position();
    MovingControl* best = nullptr;
    float bestDistance = 0.0f;
    for (const Ref<MovingControl>& ref : gc->players) {
        MovingControl* m = ref.Get();
        if (!m || m == this) continue;
        const float d = Vector3::Distance(at, m->GetTransform().Position());
        // Strictly inside the radius; on equal distances the earlier roster entry stays.
        if (!(d < distRad)) continue;
        if (!best || d < bestDistance) {
            best = m;
            bestDistance = d;
        }
    }
    if (best)
        if (SceneObject* end = lastPoint.Get()) end->GetTransform().SetPosition(best->GetTransform().Position());
    return Ref<MovingControl>(best);
}

void MovingControl::Aim(MovingControl& aimed) {
    Transform& self = GetTransform();
    const Vector3 at = self.Position();
    const Vector3 forward = self.Forward();
    const Vector3 to = aimed.GetTransform().Position();
    if (SceneObject* middle = middlePoint.Get()) {
        Transform& mt = middle->GetTransform();
        mt.SetPosition(at + forward * (Vector3::Distance(at, to) * kMiddleFraction));
        const float m = SignedAngleBetween(forward, (to - at).Normalized(), Vector3::Up());
        // Ahead (within 100 degrees) the arc runs straight through the middle node; far behind
        // (beyond 120) it turns a quarter toward the target's side; in between, and exactly
        // ahead, the node keeps the turn it had.
        float yaw = 0.0f;
        bool chosen = true;
        if ((m > 0.0f && m < 100.0f) || (m < 0.0f && m > -100.0f))
            yaw = 0.0f;
        else if (m > 120.0f)
            yaw = 90.0f;
        else if (m < -120.0f)
            yaw = -90.0f;
        else
            chosen = false;
        if (chosen) {
            const Vector3 e = mt.LocalEulerAngles();
            mt.SetLocalEulerAngles({e.x, yaw, e.z});
        }
    }
    Kq_Spline* arc = curve.Get();
    if (!arc) return;
    points2.resize(kArcSamples);
    const float length = arc->Length();
    float lengths[kArcSamples];
    for (int k = 0; k < kArcSamples; ++k)
        lengths[k] = length / static_cast<float>(kArcSamples) * static_cast<float>(k);
    arc->GetPositionsAtLengthPoints(lengths, points2.data(), kArcSamples);
    // The line is drawn flat, at the height where the arc starts.
    for (Vector3& p : points2) p.y = points2[0].y;

    GameController* gc = GameController::gController.Get();
    if (!gc) return;
    const Vector3 last = points2[kArcSamples - 1];
    const Vector3 beforeLast = points2[kArcSamples - 2];
    if (SceneObject* arrow = gc->arrow.Get()) arrow->SetActive(true);
    if (LineRenderer* lr = gc->lr.Get()) lr->SetEnabled(true);
    // The arrow's sprite lies in its own plane: tipped onto the ground and turned to point along.
    static const Quaternion kArrowTilt = Quaternion::Euler(90.0f, -90.0f, 0.0f);
    if (SceneObject* arrow = gc->arrow.Get())
        arrow->GetTransform().SetPositionAndRotation(last, Quaternion::LookRotation(beforeLast - last) * kArrowTilt);
    if (LineRenderer* lr = gc->lr.Get()) lr->SetPositions(points2.data(), kArcSamples);
}

void MovingControl::Attack() {
    SceneObject* b = ball.Get();
    if (!b) return;
    GameController* gc = GameController::gController.Get();
    HeldBall* held = b->GetComponent<HeldBall>();
    RigidBody* body = b->GetComponent<RigidBody>();
    MovingControl* aimed = target.Get();
    b->GetTransform().SetParent(nullptr, true);
    if (typeAttack && aimed) {
        // Frozen, so that only the ball's own flight moves it.
        if (body) body->SetConstraints(RigidbodyConstraints::FreezeAll);
        Destroy(b, kBallLifetime);
        if (held && !held->HasTarget()) {
            held->SetBehaviourEnabled(true);
            held->Aim(points2, Ref<SceneObject>(&aimed->GetObject()));
        }
        if (gc) ++gc->combat.thrownAimed;
    } else {
        if (body) body->SetKinematic(false);
        Destroy(b, kBallLifetime);
        if (held) held->SetBehaviourEnabled(true);
        if (body && held) body->SetVelocity(GetTransform().Forward() * held->LaunchSpeed());
        if (gc) ++gc->combat.thrownStraight;
    }
    ball.Reset();
    SetAnimBool(kIsBall, false);
}

Routine MovingControl::AttackEnemy(Ref<SceneObject> pl) {
    if (!CanAttackEnemy()) {
        attack.Reset();
        co_return;
    }
    SetAnimBool(kIsBall, true);
    if (RigidBody* body = _rb.Get()) body->SetVelocity(Vector3::Zero());
    SetAnimBool(kIsRunning, false);
    isVeto = true;
    co_await NextFrame();
    // Not kept in `rot`: the turn clears that slot when it ends either way.
    StartRoutine(RotateTo(pl, 1.0f));
    co_await Wait(Random::Range(0.3f, 0.6f));
    isVeto = false;
    attack.Reset();
}

void MovingControl::StartAttackEnemy(Ref<SceneObject> pl) {
    if (!CanAttackEnemy()) {
        attack.Reset();
        return;
    }
    attack = StartRoutine(AttackEnemy(std::move(pl)));
}

void MovingControl::OnDieEvent() { StartRoutine(OnDie()); }

void MovingControl::OnDestroy() {
    // A scene unload destroys every fighter at once; that is no death in the match.
    if (GetScene().IsTearingDown()) return;
    GameController* gc = GameController::gController.Get();
    const bool players = IsPlayers();
    if (gc) {
        auto& roster = gc->players;
        roster.erase(std::remove_if(roster.begin(), roster.end(),
                                    [this](const Ref<MovingControl>& m) { return m.Get() == this; }),
                     roster.end());
        if (roster.size() == 1 || players) MatchEvents::MatchOver();
    }
    // The fighter's health bar goes.
    MatchEvents::FighterDied(*this);
    if (GetTransform().ChildCount() == 0) return;
    SceneObject* model = &GetTransform().GetChild(0)->GetObject();
    if (auto* events = model->GetComponent<AnimatorEventsController>()) events->RegDollActivate();
    // Detached with its world placement, so the limp body stays where the fighter fell; moved out
    // before its own turn in the destruction, it outlives the fighter.
    model->GetTransform().SetParent(nullptr, true);
}

void MovingControl::Register(Registry& r) {
    r.Component<MovingControl>("MovingControl")
        .Field("isEnemy", &MovingControl::isEnemy)
        .Field("speed", &MovingControl::speed)
        .Field("speedRot", &MovingControl::speedRot)
        .Field("isVeto", &MovingControl::isVeto)
        .Field("pos", &MovingControl::pos)
        .Field("hp", &MovingControl::hp)
        .Field("typeAttack", &MovingControl::typeAttack)
        .Field("distRad", &MovingControl::distRad)
        .Field("maxDistRad", &MovingControl::maxDistRad)
        .Field("lastPoint", &MovingControl::lastPoint)
        .Field("middlePoint", &MovingControl::middlePoint)
        .Field("curve", &MovingControl::curve)
        .Field("cdTimeScale", &MovingControl::cdTimeScale)
        .Field("cdTimeSpawn", &MovingControl::cdTimeSpawn)
        .Field("coin", &MovingControl::coin)
        .Field("sizeMod", &MovingControl::sizeMod)
        .Field("onHpLost", &MovingControl::onHpLost)
        .Method("OnDie", &MovingControl::OnDieEvent)
        .Method("Attack", &MovingControl::Attack);
}

}  // namespace game
