#pragma once

#include "engine/core/Core.h"

namespace engine {
class ParticleSystem;
class Registry;
}  // namespace engine

namespace game {

// Goes on every effect template the game copies: the effect turns toward the main camera once,
// at its first frame, and removes itself in the first frame its particle system (child systems
// included) is no longer alive, so effects never pile up. One that keeps emitting stays.
class ParticlesAutoClean : public engine::Component {
public:
    engine::Ref<engine::ParticleSystem> SelfParticle;  // the system on this object
    bool isPlayNow = true;                             // alive as of the last frame

    void OnStart() override;
    void OnFrame() override;

    // For reports: effects of the scene whose particles are alive, and those whose particles
    // have died out but which are still there (always 0 once a frame has ended).
    struct Census {
        int alive = 0;
        int spent = 0;
    };
    static Census Count(const engine::Scene& scene);

    static void Register(engine::Registry& r);
};

}  // namespace game
