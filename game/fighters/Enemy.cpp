#include "game/fighters/Enemy.h"

#include "engine/anim/Animator.h"
#include "engine/data/Registry.h"
#include "game/fighters/MovingControl.h"
#include "game/match/GameController.h"

namespace game {

using namespace engine;

namespace {

// Mesh search radii: how far a destination, the opponent itself and a stray opponent may lie from
// the mesh, and how far a wander point is looked for.
constexpr float kGoalSnap = 2.0f;
constexpr float kOriginSnap = 3.0f;
constexpr float kFixSnap = 1.0f;
constexpr float kWanderSnap = 5.0f;
constexpr float kWanderMin = 5.0f;
constexpr float kWanderMax = 10.0f;
// Of the fighters found by a search, this share (and at or below) is passed over for a wander.
constexpr float kSkipChase = 0.2f;
// At or below this the attack decision wanders instead of throwing.
constexpr float kSkipAttack = 0.1f;

}  // namespace

const char* ToString(Enemy::State s) { return s == Enemy::State::moving ? "moving" : "search"; }

void Enemy::OnStart() {
    _movingControl = GetComponent<MovingControl>();
    state = State::search;
    // Routes of a few dozen corners at most on an arena; reserved so that following them never
    // allocates.
    points.reserve(32);
    path_.corners.reserve(32);
    if (MovingControl* mc = _movingControl.Get())
        if (Animator* a = mc->_animator.Get()) a->SetBool("isEnemy", true);
    GameController* gc = GameController::gController.Get();
    if (gc && !gc->eMod.empty()) {
        const EnemyMod m = gc->eMod.front();
        gc->eMod.erase(gc->eMod.begin());
        dist = m.dist;
        minDist = m.minAttackDist;
        randValue = m.randomValue;
    }
}

void Enemy::OnPhysicsStep() {
    const GameController* gc = GameController::gController.Get();
    if (!gc || !gc->isStart) return;
    if (state == State::search)
        Search();
    else
        Moving();
}

MovingControl* Enemy::NearestFighter(float radius, float* distance, bool* crowded) const {
    const GameController* gc = GameController::gController.Get();
    if (!gc) return nullptr;
    const MovingControl* self = _movingControl.Get();
    const Vector3 at = GetTransform().Position();
    MovingControl* best = nullptr;
    float bestDistance = radius;
    bool near = false;
    for (const Ref<MovingControl>& ref : gc->players) {
        MovingControl* f = ref.Get();
        if (!f || f == self) continue;
        const float d = Vector3::Distance(f->GetTransform().Position(), at);
        near = near || d < kCrowdRadius;
        // Strictly nearer only: a fighter at exactly the radius is out, and of equal distances
        // the earlier roster entry stays.
        if (d < bestDistance) {
            best = f;
            bestDistance = d;
        }
    }
    if (distance) *distance = bestDistance;
    if (crowded) *crowded = near;
    return best;
}

int Enemy::ChasedIndex() const {
    const GameController* gc = GameController::gController.Get();
    const SceneObject* chased = target.Get();
    if (!gc || !chased) return -1;
    for (std::size_t i = 0; i < gc->players.size(); ++i)
        if (const MovingControl* f = gc->players[i].Get(); f && &f->GetObject() == chased)
            return static_cast<int>(i);
    return -1;
}

void Enemy::Search() {
    const float r1 = Random::Value();
    if (r1 <= randValue) {
        Log::Debug("2");
        RandomPos();
        return;
    }
    MovingControl* candidate = NearestFighter(dist);
    if (!candidate) {
        RandomPos();
        Log::Debug("1");
        return;
    }
    const float r2 = Random::Value();
    if (r2 <= kSkipChase) {
        RandomPos();
        return;
    }
    target = &candidate->GetObject();
    ToGo(candidate->GetTransform().Position());
}

void Enemy::Moving() {
    MovingControl* mc = _movingControl.Get();
    Transform& self = GetTransform();

    // Follow the route.
    bool steered = false;
    if (points.empty()) {
        state = State::search;
    } else {
        const Vector3 dir = (points.front() - self.Position()).Normalized();
        steered = mc && !mc->isVeto;
        if (mc) mc->Moving(dir);
        if (Vector3::Distance(self.Position(), points.front()) < kCornerRadius)
            points.erase(points.begin());
    }

    // Stop to attack a fighter in range, unless it is too close or a turn or a throw is on.
    const Vector3 before = self.Position();
    bool crowded = false;
    float d = 0.0f;
    MovingControl* victim = NearestFighter(minDist, &d, &crowded);
    if (mc && !mc->rot && victim && !mc->attack && d > kMinAttackRange) {
        const float r3 = Random::Value();
        if (r3 > kSkipAttack)
            mc->StartAttackEnemy(Ref<SceneObject>(&victim->GetObject()));
        else
            RandomPos();
    }

    // Too close to someone: go elsewhere. A wander that found no path may have put the opponent
    // back on the mesh, and then the crowd is looked at again from there.
    if (self.Position() != before) NearestFighter(0.0f, nullptr, &crowded);
    if (crowded) RandomPos();

    timer += Time::DeltaTime();
    if (timer >= kReplanSeconds) {
        timer = 0.0f;
        if (const SceneObject* chased = target.Get())
            ToGoMoving(chased->GetTransform().Position());
        else
            ToGo(targetPos);
    }

    // Held up: re-planning to the same destination would keep the same route into the same
    // obstacle (two bots meeting head-on at a prop's corner pin each other there for good).
    if (!steered || points.empty()) {
        stuckClock_ = 0.0f;
        stuckFrom_ = self.Position();
        return;
    }
    stuckClock_ += Time::DeltaTime();
    if (stuckClock_ >= kStuckSeconds) {
        const bool held = Vector3::Distance(self.Position(), stuckFrom_) < kStuckDistance;
        stuckClock_ = 0.0f;
        stuckFrom_ = self.Position();
        if (held) Unstick();
    }
}

void Enemy::Unstick() {
    ++unsticks_;
    const Vector3 at = GetTransform().Position();
    // A fresh route begins where the bot stands: the way it was pushing is the first corner
    // farther off than that.
    Vector3 blocked = Vector3::Zero();
    for (const Vector3& p : points)
        if (Vector3::Distance(p, at) >= kCornerRadius) {
            blocked = p - at;
            break;
        }
    WanderAwayFrom(blocked);
}

void Enemy::RandomPos() { WanderAwayFrom(Vector3::Zero()); }

void Enemy::WanderAwayFrom(Vector3 blocked) {
    target.Reset();
    float u = Random::Range(-1.0f, 1.0f);
    float w = Random::Range(-1.0f, 1.0f);
    const float radius = Random::Range(kWanderMin, kWanderMax);
    // The same draws either way; only a point on the blocked side is mirrored.
    if (u * blocked.x + w * blocked.z > 0.0f) {
        u = -u;
        w = -w;
    }
    const Vector3 point = GetTransform().Position() + Vector3{u * radius, 0.0f, w * radius};
    NavMeshHit hit;
    if (NavMesh::SamplePosition(point, hit, kWanderSnap, NavMesh::AllAreas))
        ToGo(hit.position);
    else
        state = State::search;
}

void Enemy::ToGo(Vector3 point) {
    targetPos = point;
    NavMeshHit goal;
    if (!NavMesh::SamplePosition(point, goal, kGoalSnap, NavMesh::AllAreas)) {
        Log::Debug("3");
        RandomPos();
        return;
    }
    NavMeshHit origin;
    if (!NavMesh::SamplePosition(GetTransform().Position(), origin, kOriginSnap, NavMesh::AllAreas))
        return;
    NavMesh::CalculatePath(origin.position, goal.position, NavMesh::AllAreas, path_);
    if (path_.status == NavMeshPathStatus::PathInvalid) {
        Fix();
        Log::Debug("нет пути");
        return;
    }
    points.assign(path_.corners.begin(), path_.corners.end());
    state = State::moving;
}

void Enemy::ToGoMoving(Vector3 point) {
    targetPos = point;
    NavMeshHit goal;
    if (!NavMesh::SamplePosition(point, goal, kGoalSnap, NavMesh::AllAreas)) return;
    NavMeshHit origin;
    if (!NavMesh::SamplePosition(GetTransform().Position(), origin, kOriginSnap,
                                 NavMesh::AllAreas)) {
        points.clear();
        return;
    }
    NavMesh::CalculatePath(origin.position, goal.position, NavMesh::AllAreas, path_);
    if (path_.status == NavMeshPathStatus::PathInvalid) {
        Log::Debug("нет пути");
        RandomPos();
        return;
    }
    // The first corner is where the opponent already stands.
    if (path_.corners.empty())
        points.clear();
    else
        points.assign(path_.corners.begin() + 1, path_.corners.end());
}

void Enemy::Fix() {
    NavMeshHit hit;
    if (NavMesh::SamplePosition(GetTransform().Position(), hit, kFixSnap, NavMesh::AllAreas))
        GetTransform().SetPosition(hit.position);
}

void Enemy::Register(Registry& r) {
    r.Enum<State>("EnemyState", {{"search", State::search}, {"moving", State::moving}});
    r.Component<Enemy>("Enemy")
        .Field("state", &Enemy::state)
        .Field("dist", &Enemy::dist)
        .Field("minDist", &Enemy::minDist)
        .Field("randValue", &Enemy::randValue);
}

}  // namespace game
