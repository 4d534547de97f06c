#pragma once

// Particles for trails and bursts. A system plays for `duration` seconds (again and again when
// looping), emitting rateOverTime particles a second plus the bursts at their times in each
// cycle; each particle lives startLifetime seconds, leaves the shape at startSpeed, and scales its
// size and colour through sizeOverLife and colorOverLife (evenly spaced keys, multiplied with the
// start values). It is simulated on game time in the frame's late stage whether or not anything
// is drawn, so headless runs see the same counts, lifetimes and stop actions.
//
// Child systems are the particle systems on the object's descendants: Play, Stop and IsAlive
// act on them too unless withChildren is false.
//
// Alive = emitting (playing, emission enabled, and looping or within the duration) or holding
// live particles.
//
// A run that never draws may turn particle motion off (SetMotionSimulated(false)): particles are
// then still emitted, aged and retired exactly as with motion on (the same counts, lifetimes,
// random sequence, aliveness and stop actions, so the scene takes the same course), but their
// position, velocity and size are not computed: those spawned while it is off keep their
// defaults, so a run that may draw later keeps it on from the start. While the game's step stays
// the same they are not even aged one by one: each one alive has then been aged by the same sums
// of that step, so it knows at birth the frame it retires in, and the system counts frames and
// the particles due in each (Particles() works their ages out when read, in the order of birth).
// A different step ages the ones alive one by one, as with motion, until none is left.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/RenderWorld.h"

namespace engine {

class Registry;

enum class ParticleShape { Cone, Sphere, Hemisphere, Point };
enum class ParticleSpace { World, Local };
// What happens when a system that played has stopped and holds no particles.
enum class ParticleStopAction { None, Disable, Destroy };

struct ParticleBurst {
    float time = 0.0f;  // seconds into the cycle
    int count = 10;
};

struct Particle {
    Vector3 position;  // world, or local to the object in ParticleSpace::Local
    Vector3 velocity;
    float age = 0.0f;
    float lifetime = 1.0f;
    float size = 1.0f;  // start size; the drawn size also follows sizeOverLife
};

class ParticleSystem : public Component, Listed<ParticleSystem> {
public:
    // ---- settings (scene data) ----
    float duration = 5.0f;
    bool looping = true;
    bool playOnAwake = true;
    Vector2 startLifetime{1.0f, 1.0f};  // seconds, random in [min, max]
    Vector2 startSpeed{5.0f, 5.0f};     // world units per second
    Vector2 startSize{0.5f, 0.5f};      // world units
    Color startColor = Color::White();
    float gravityModifier = 0.0f;  // times 9.81 downwards
    float drag = 0.0f;             // fraction of speed lost per second
    bool emissionEnabled = true;
    float rateOverTime = 10.0f;  // particles per second
    std::vector<ParticleBurst> bursts;
    ParticleShape shape = ParticleShape::Cone;
    float shapeRadius = 0.5f;          // spawn radius of cone base, sphere and hemisphere
    float coneAngle = 25.0f;           // degrees from the object's +z
    std::vector<Color> colorOverLife;  // empty: constant
    std::vector<float> sizeOverLife;   // empty: constant
    // Reserved up front, so bounded: scene data above kMaxParticles is refused at load.
    static constexpr int kMaxParticles = 100000;
    int maxParticles = 1000;
    ParticleSpace simulationSpace = ParticleSpace::World;
    std::string sprite = "particle";
    bool additive = false;
    ParticleStopAction stopAction = ParticleStopAction::None;
    std::uint32_t randomSeed = 0;  // 0: a different sequence for each system

    // ---- control ----
    void Play(bool withChildren = true);
    // Stops emitting; live particles play out. clear also removes them at once.
    void Stop(bool withChildren = true, bool clear = false);
    void Clear(bool withChildren = true);
    // Emits count particles now, playing or not (up to maxParticles).
    void Emit(int count);
    void SetEmissionEnabled(bool on) { emissionEnabled = on; }
    bool EmissionEnabled() const { return emissionEnabled; }

    bool IsPlaying() const { return playing_; }
    bool IsEmitting() const;
    bool IsAlive(bool withChildren = true) const;
    int ParticleCount() const {
        return static_cast<int>(ages_ ? counted_ : particles_.size());
    }
    const std::vector<Particle>& Particles() const {
        if (ages_) ListCounted();
        return particles_;
    }
    // Seconds into the current cycle.
    float Time() const { return time_; }

    // Size and colour of a particle now (for drawing).
    float SizeOf(const Particle& p) const;
    Color ColorOf(const Particle& p) const;
    Vector3 WorldPositionOf(const Particle& p) const;

    // One step of the simulation; the render world calls it every frame with the game delta.
    void Simulate(float dt);

    // For every system of the process; on by default. Headless runs that draw nothing turn it off.
    static void SetMotionSimulated(bool on) { motionSimulated_ = on; }
    static bool MotionSimulated() { return motionSimulated_; }

    void OnCreate() override;
    void OnDestroy() override { Leave(this); }
    // Debug overlay: the emitter's shape and its forward.
    void OnDrawOverlay() override;
    ~ParticleSystem() override { Leave(this); }

    static void Register(Registry& r);

private:
    void Spawn(int count);
    float RandomRange(Vector2 range);
    float Random01();
    template <class Fn>
    void ForEachChild(Fn fn, bool withChildren) const;

    void SpawnUnmoved(int count);
    // Unmoved particles counted by frames at one step (above). False when dt is not that step (or
    // cannot be counted): the caller then ages particles_ one by one.
    bool AgeByFrames(float dt);
    // Fills particles_ with the counted particles as one-by-one aging would hold them.
    void ListCounted() const;
    // Back to aging one by one, the counted particles listed first.
    void StopCountingFrames();
    void DropCounted();
    struct Counted {
        std::uint32_t born;
        std::uint32_t retires;
        float lifetime;
    };

    inline static bool motionSimulated_ = true;
    // While frames are counted, only a listing made on read (ListCounted).
    mutable std::vector<Particle> particles_;
    std::uint64_t rng_ = 0;
    std::uint64_t burstsFired_ = 0;  // bit i: burst i fired in this cycle
    float time_ = 0.0f;
    float emitCarry_ = 0.0f;
    bool playing_ = false;
    bool wasAlive_ = false;
    // Frame counting: the summed ages of the counted step (null: not counting), the frames aged
    // at it, the particles due to retire in each of the next frames (a ring indexed by frame), and
    // every particle born into the count in order of birth, the retired ones dropped now and then.
    std::vector<float>* ages_ = nullptr;
    float countedStep_ = 0.0f;
    std::uint32_t frames_ = 0;
    std::vector<std::uint32_t> due_;
    std::vector<Counted> born_;
    std::size_t counted_ = 0;
};

}  // namespace engine
