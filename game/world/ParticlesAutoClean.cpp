/*
 * Ties an effect's life to its particles: OnStart looks up the system and aims the object, then
 * OnFrame polls the system and destroys the object once nothing is alive. Count stands apart from
 * that cycle and surveys a whole scene on request.
 */
#include "game/world/ParticlesAutoClean.h"

#include <vector>

#include "engine/data/Registry.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"

namespace game {

using namespace engine;

void ParticlesAutoClean::OnStart() {
    isPlayNow = true;
    SelfParticle = GetComponent<ParticleSystem>();
    if (const Camera* cam = Camera::Main()) GetTransform().LookAt(cam->GetTransform().Position());
}

void ParticlesAutoClean::OnFrame() {
    // An object without a particle system has nothing that could still be alive.
    const ParticleSystem* ps = SelfParticle.Get();
    isPlayNow = ps && ps->IsAlive(true);
    if (!isPlayNow) Destroy(&GetObject());
}

ParticlesAutoClean::Census ParticlesAutoClean::Count(const Scene& scene) {
    std::vector<ParticlesAutoClean*> all;
    scene.FindComponents(all, true);
    Census c;
    for (const ParticlesAutoClean* e : all) {
        // Effects already queued for destruction go into neither count.
        if (e->GetObject().IsDestroyQueued()) continue;
        // Looked up afresh, since SelfParticle may still be unset on an effect whose OnStart has
        // not run.
        const ParticleSystem* ps = e->GetComponent<ParticleSystem>();
        ++(ps && ps->IsAlive(true) ? c.alive : c.spent);
    }
    return c;
}

void ParticlesAutoClean::Register(Registry& r) {
    r.Component<ParticlesAutoClean>("ParticlesAutoClean")
        .Field("SelfParticle", &ParticlesAutoClean::SelfParticle)
        .Field("isPlayNow", &ParticlesAutoClean::isPlayNow);
}

}  // namespace game
