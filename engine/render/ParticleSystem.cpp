#include "engine/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/Gizmos.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/data/Registry.h"

namespace engine {
namespace {

// Particle randomness is private to each system: drawing more or fewer particles must never
// shift the game's seeded sequence, or a headless replay would depend on visual tuning.
std::uint64_t NextAutoSeed() {
    static std::uint64_t counter = 0;
    return 0x9E3779B97F4A7C15ull * ++counter;
}

constexpr std::uint64_t kSplitMixStep = 0x9E3779B97F4A7C15ull;

std::uint64_t SplitMix(std::uint64_t& state) {
    std::uint64_t z = (state += kSplitMixStep);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

template <class T, class Lerp>
T Curve(const std::vector<T>& keys, float t, T constant, Lerp lerp) {
    if (keys.empty()) return constant;
    if (keys.size() == 1) return keys[0];
    const float x = Mathf::Clamp01(t) * static_cast<float>(keys.size() - 1);
    const std::size_t i = std::min(static_cast<std::size_t>(x), keys.size() - 2);
    return lerp(keys[i], keys[i + 1], x - static_cast<float>(i));
}

// The ages a particle born at 0 has after 0, 1, 2 ... steps of `step`, summed as the aging one by
// one sums them: one table a step for the process, a few steps at most (a run's fixed frame time).
constexpr std::size_t kMaxCountedFrames = 4096;
constexpr std::size_t kMaxAgeTables = 8;

std::vector<float>* AgeSums(float step) {
    static std::vector<std::pair<float, std::unique_ptr<std::vector<float>>>> tables;
    for (auto& t : tables)
        if (SameBits(t.first, step)) return t.second.get();
    if (tables.size() >= kMaxAgeTables) return nullptr;
    tables.emplace_back(step, std::make_unique<std::vector<float>>(1, 0.0f));
    return tables.back().second.get();
}

// The number of steps after which the summed age first reaches the lifetime (the frame the aging
// one by one retires the particle in), or 0 when that is more than `limit` steps.
std::uint32_t StepsToRetire(std::vector<float>& ages, float step, float lifetime, std::size_t limit) {
    while (ages.back() < lifetime) {
        if (ages.size() > limit) return 0;
        ages.push_back(ages.back() + step);
    }
    // The sums lie near the products, so the quotient is a step or so off.
    const float guess = lifetime / step;
    std::size_t k = guess >= 1.0f && guess < static_cast<float>(ages.size()) ? static_cast<std::size_t>(guess) : 1;
    while (k > 1 && ages[k - 1] >= lifetime) --k;
    while (ages[k] < lifetime) ++k;
    return k <= limit ? static_cast<std::uint32_t>(k) : 0;
}

template <class Fn>
void VisitDescendants(const Transform& t, Fn& fn) {
    for (Transform* child : t.Children()) {
        SceneObject& o = child->GetObject();
        if (!o.ActiveInHierarchy()) continue;
        for (const auto& c : o.Components())
            if (auto* ps = ComponentCast<ParticleSystem>(c.get())) fn(*ps);
        VisitDescendants(*child, fn);
    }
}

}  // namespace

template <class Fn>
void ParticleSystem::ForEachChild(Fn fn, bool withChildren) const {
    if (withChildren) VisitDescendants(GetTransform(), fn);
}

void ParticleSystem::OnCreate() {
    Join(this);
    rng_ = randomSeed != 0 ? randomSeed : NextAutoSeed();
    if (maxParticles < 0) maxParticles = 0;
    // Scene data is checked at load; this catches a count set in code.
    if (maxParticles > kMaxParticles) {
        Log::Error("ParticleSystem on '" + Name() + "': maxParticles " +
                   std::to_string(maxParticles) + " is above " + std::to_string(kMaxParticles) +
                   "; using " + std::to_string(kMaxParticles));
        maxParticles = kMaxParticles;
    }
    // All the memory the system will need, once: emitting never allocates.
    particles_.reserve(static_cast<std::size_t>(maxParticles));
    if (bursts.size() > 64)
        Log::Error("ParticleSystem on '" + Name() + "': only the first 64 bursts are used");
    if (playOnAwake) Play(false);
}

float ParticleSystem::Random01() {
    return static_cast<float>(SplitMix(rng_) >> 40) * (1.0f / 16777216.0f);
}

float ParticleSystem::RandomRange(Vector2 range) {
    return range.x + (range.y - range.x) * Random01();
}

void ParticleSystem::Play(bool withChildren) {
    if (!playing_) {
        playing_ = true;
        time_ = 0.0f;
        emitCarry_ = 0.0f;
        burstsFired_ = 0;
    }
    ForEachChild([](ParticleSystem& c) { c.Play(false); }, withChildren);
}

void ParticleSystem::Stop(bool withChildren, bool clear) {
    playing_ = false;
    if (clear) {
        particles_.clear();
        DropCounted();
    }
    ForEachChild([clear](ParticleSystem& c) { c.Stop(false, clear); }, withChildren);
}

void ParticleSystem::Clear(bool withChildren) {
    particles_.clear();
    DropCounted();
    ForEachChild([](ParticleSystem& c) { c.Clear(false); }, withChildren);
}

void ParticleSystem::Emit(int count) { Spawn(count); }

bool ParticleSystem::IsEmitting() const {
    return playing_ && emissionEnabled && (looping || time_ < duration);
}

bool ParticleSystem::IsAlive(bool withChildren) const {
    if (IsEmitting() || ParticleCount() != 0) return true;
    bool childAlive = false;
    ForEachChild([&childAlive](ParticleSystem& c) { childAlive = childAlive || c.IsAlive(false); },
                 withChildren);
    return childAlive;
}

// Each draw only steps the generator's counter, so the draws a particle's motion would take are
// skipped by stepping it as far: the lifetimes drawn next are the ones a moving run draws.
void ParticleSystem::SpawnUnmoved(int count) {
    // The draws of Spawn before the lifetime: the shape's, then the speed.
    int before = 1;
    switch (shape) {
        case ParticleShape::Point: before += 2; break;
        case ParticleShape::Sphere:
        case ParticleShape::Hemisphere: before += 3; break;
        case ParticleShape::Cone: before += 4; break;
    }
    for (int i = 0; i < count && ParticleCount() < maxParticles; ++i) {
        rng_ += kSplitMixStep * static_cast<std::uint64_t>(before);
        Particle p;
        p.lifetime = std::max(RandomRange(startLifetime), 1e-4f);
        rng_ += kSplitMixStep;  // the size
        if (ages_) {
            const std::size_t ring = due_.size();
            if (const std::uint32_t steps = StepsToRetire(*ages_, countedStep_, p.lifetime, ring - 1)) {
                ++due_[(frames_ + steps) & (ring - 1)];
                born_.push_back({frames_, frames_ + steps, p.lifetime});
                ++counted_;
                continue;
            }
            StopCountingFrames();
        }
        particles_.push_back(p);
    }
}

void ParticleSystem::ListCounted() const {
    particles_.clear();
    for (const Counted& c : born_) {
        if (c.retires <= frames_) continue;
        Particle p;
        p.age = (*ages_)[frames_ - c.born];
        p.lifetime = c.lifetime;
        particles_.push_back(p);
    }
}

void ParticleSystem::DropCounted() {
    if (!ages_) return;
    std::fill(due_.begin(), due_.end(), 0u);
    born_.clear();
    counted_ = 0;
    frames_ = 0;
}

void ParticleSystem::StopCountingFrames() {
    if (!ages_) return;
    ListCounted();
    DropCounted();
    ages_ = nullptr;
}

bool ParticleSystem::AgeByFrames(float dt) {
    // Counting starts on an empty system, so every particle it holds then is born into the count;
    // its ring covers the longest lifetime the settings give.
    if (!ages_ && particles_.empty()) {
        const float longest = std::max({startLifetime.x, startLifetime.y, 1e-4f});
        const float frames = longest / dt + 2.0f;
        std::vector<float>* ages = frames < static_cast<float>(kMaxCountedFrames) ? AgeSums(dt) : nullptr;
        if (!ages) return false;
        std::size_t ring = 2;
        while (static_cast<float>(ring) < frames) ring *= 2;
        due_.assign(ring, 0u);
        born_.clear();
        born_.reserve(static_cast<std::size_t>(maxParticles) * 2 + 32);
        ages_ = ages;
        countedStep_ = dt;
        counted_ = 0;
        frames_ = 0;
    }
    if (!ages_) return false;
    if (!SameBits(dt, countedStep_)) {
        StopCountingFrames();
        return false;
    }
    if (counted_ == 0) {
        born_.clear();
        frames_ = 0;
    }
    ++frames_;
    std::uint32_t& due = due_[frames_ & (due_.size() - 1)];
    counted_ -= due;
    due = 0;
    // The retired are dropped from the list once they are as many as the living (and a few).
    if (born_.size() > 2 * counted_ + 32) {
        std::size_t kept = 0;
        for (const Counted& c : born_)
            if (c.retires > frames_) born_[kept++] = c;
        born_.resize(kept);
    }
    return true;
}

void ParticleSystem::Spawn(int count) {
    if (count <= 0) return;
    if (!motionSimulated_) return SpawnUnmoved(count);
    const Transform& t = GetTransform();
    const bool world = simulationSpace == ParticleSpace::World;
    const Quaternion rot = world ? t.Rotation() : Quaternion::Identity();
    const Vector3 origin = world ? t.Position() : Vector3{};
    const Vector3 scale = world ? t.LossyScale() : Vector3::One();
    StopCountingFrames();
    for (int i = 0; i < count && particles_.size() < static_cast<std::size_t>(maxParticles); ++i) {
        Vector3 offset, dir;
        switch (shape) {
            case ParticleShape::Point:
            case ParticleShape::Sphere:
            case ParticleShape::Hemisphere: {
                // Uniform direction on the sphere.
                float z = Random01() * 2.0f - 1.0f;
                float a = Random01() * 2.0f * Mathf::PI;
                float s = std::sqrt(std::max(0.0f, 1.0f - z * z));
                dir = {s * std::cos(a), s * std::sin(a), z};
                if (shape == ParticleShape::Hemisphere) dir.z = std::fabs(dir.z);
                if (shape != ParticleShape::Point)
                    offset = dir * (shapeRadius * std::cbrt(Random01()));
                break;
            }
            case ParticleShape::Cone: {
                float a = Random01() * 2.0f * Mathf::PI;
                float rr = shapeRadius * std::sqrt(Random01());
                offset = {rr * std::cos(a), rr * std::sin(a), 0.0f};
                // Uniform over the cone's cap of directions.
                float cosMax = std::cos(Mathf::Clamp(coneAngle, 0.0f, 180.0f) * Mathf::Deg2Rad);
                float z = 1.0f - Random01() * (1.0f - cosMax);
                float b = Random01() * 2.0f * Mathf::PI;
                float s = std::sqrt(std::max(0.0f, 1.0f - z * z));
                dir = {s * std::cos(b), s * std::sin(b), z};
                break;
            }
        }
        Particle p;
        p.position = origin + rot * Vector3::Scale(offset, scale);
        p.velocity = rot * dir * RandomRange(startSpeed);
        p.lifetime = std::max(RandomRange(startLifetime), 1e-4f);
        p.size = RandomRange(startSize);
        particles_.push_back(p);
    }
}

void ParticleSystem::Simulate(float dt) {
    if (dt > 0.0f) {
        // Without motion, particles only age: their count and lifetimes steer the scene.
        Vector3 gravity{0.0f, -9.81f * gravityModifier, 0.0f};
        float keep = 1.0f;
        if (motionSimulated_) {
            // Local particles live in the object's frame; gravity still pulls down in the world.
            if (simulationSpace == ParticleSpace::Local)
                gravity = Quaternion::Inverse(GetTransform().Rotation()) * gravity;
            keep = std::max(0.0f, 1.0f - drag * dt);
        }
        // A retired particle takes the last one's place, which is then aged in turn; the vector is
        // cut to the survivors once, after the walk (the same survivors, in the same order, as
        // popping each one). Pointers, not indices: the size is not worked out again per particle.
        const auto age = [&]<bool kMoving>() {
            Particle* p = particles_.data();
            Particle* end = p + particles_.size();
            while (p != end) {
                p->age += dt;
                if (p->age >= p->lifetime) {
                    *p = *--end;
                    continue;
                }
                if constexpr (kMoving) {
                    p->velocity = (p->velocity + gravity * dt) * keep;
                    p->position += p->velocity * dt;
                }
                ++p;
            }
            particles_.resize(static_cast<std::size_t>(end - particles_.data()));
        };
        if (motionSimulated_) {
            StopCountingFrames();
            age.template operator()<true>();
        } else if (!AgeByFrames(dt)) {
            age.template operator()<false>();
        }
        if (playing_) {
            const float before = time_;
            time_ += dt;
            if (emissionEnabled && (looping || before < duration)) {
                for (std::size_t b = 0; b < bursts.size() && b < 64; ++b) {
                    const std::uint64_t bit = 1ull << b;
                    if (!(burstsFired_ & bit) && bursts[b].time <= time_) {
                        burstsFired_ |= bit;
                        Spawn(bursts[b].count);
                    }
                }
                // Emission stops at the end of a one-shot cycle, not a frame later.
                const float emitTime = looping ? dt : std::min(time_, duration) - before;
                emitCarry_ += std::max(0.0f, rateOverTime) * emitTime;
                const int n = static_cast<int>(emitCarry_);
                emitCarry_ -= static_cast<float>(n);
                Spawn(n);
            }
            if (looping && duration > 0.0f && time_ >= duration) {
                time_ = std::fmod(time_, duration);
                burstsFired_ = 0;
            }
            if (!looping && time_ >= duration && ParticleCount() == 0) playing_ = false;
        }
    }
    const bool alive = IsAlive(false);
    if (wasAlive_ && !alive) {
        if (stopAction == ParticleStopAction::Destroy)
            GetScene().Destroy(&GetObject());
        else if (stopAction == ParticleStopAction::Disable)
            GetObject().SetActive(false);
    }
    wasAlive_ = alive;
}

void ParticleSystem::OnDrawOverlay() {
    const Transform& t = GetTransform();
    Gizmos::SetMatrix(Matrix4x4::Identity());
    Gizmos::SetColor(IsAlive(false) ? Color{0.3f, 0.9f, 1.0f, 1.0f}
                                    : Color{0.5f, 0.5f, 0.5f, 1.0f});
    Gizmos::DrawWireSphere(t.Position(), std::max(shapeRadius, 0.1f));
    Gizmos::DrawLine(t.Position(), t.Position() + t.Forward());
}

float ParticleSystem::SizeOf(const Particle& p) const {
    return p.size * Curve(sizeOverLife, p.age / p.lifetime, 1.0f, Mathf::LerpUnclamped);
}

Color ParticleSystem::ColorOf(const Particle& p) const {
    Color k = Curve(colorOverLife, p.age / p.lifetime, Color::White(), Color::Lerp);
    return {startColor.r * k.r, startColor.g * k.g, startColor.b * k.b, startColor.a * k.a};
}

Vector3 ParticleSystem::WorldPositionOf(const Particle& p) const {
    return simulationSpace == ParticleSpace::World ? p.position
                                                   : GetTransform().TransformPoint(p.position);
}

void ParticleSystem::Register(Registry& r) {
    r.Enum<ParticleShape>("particle shape", {{"cone", ParticleShape::Cone},
                                             {"sphere", ParticleShape::Sphere},
                                             {"hemisphere", ParticleShape::Hemisphere},
                                             {"point", ParticleShape::Point}});
    r.Enum<ParticleSpace>("simulation space",
                          {{"world", ParticleSpace::World}, {"local", ParticleSpace::Local}});
    r.Enum<ParticleStopAction>("stop action", {{"none", ParticleStopAction::None},
                                               {"disable", ParticleStopAction::Disable},
                                               {"destroy", ParticleStopAction::Destroy}});
    r.Record<ParticleBurst>("ParticleBurst")
        .Field("time", &ParticleBurst::time)
        .Field("count", &ParticleBurst::count, {0, kMaxParticles});
    r.Component<ParticleSystem>("ParticleSystem")
        .Field("duration", &ParticleSystem::duration)
        .Field("looping", &ParticleSystem::looping)
        .Field("playOnAwake", &ParticleSystem::playOnAwake)
        .Field("startLifetime", &ParticleSystem::startLifetime)
        .Field("startSpeed", &ParticleSystem::startSpeed)
        .Field("startSize", &ParticleSystem::startSize)
        .Field("startColor", &ParticleSystem::startColor)
        .Field("gravityModifier", &ParticleSystem::gravityModifier)
        .Field("drag", &ParticleSystem::drag)
        .Field("emissionEnabled", &ParticleSystem::emissionEnabled)
        .Field("rateOverTime", &ParticleSystem::rateOverTime)
        .Field("bursts", &ParticleSystem::bursts)
        .Field("shape", &ParticleSystem::shape)
        .Field("shapeRadius", &ParticleSystem::shapeRadius)
        .Field("coneAngle", &ParticleSystem::coneAngle)
        .Field("colorOverLife", &ParticleSystem::colorOverLife)
        .Field("sizeOverLife", &ParticleSystem::sizeOverLife)
        .Field("maxParticles", &ParticleSystem::maxParticles, {0, kMaxParticles})
        .Field("simulationSpace", &ParticleSystem::simulationSpace)
        .Field("sprite", &ParticleSystem::sprite)
        .Field("additive", &ParticleSystem::additive)
        .Field("stopAction", &ParticleSystem::stopAction)
        .Field("randomSeed", &ParticleSystem::randomSeed);
}

}  // namespace engine
