#include "engine/render/RenderWorld.h"

#include "engine/core/Time.h"
#include "engine/render/DirectionalLight.h"
#include "engine/render/ParticleSystem.h"

namespace engine {

void RenderWorld::LateFrame() {
    const float dt = Time::DeltaTime();
    // Index loop: a stop action may deactivate objects, never add or remove systems here.
    for (std::size_t i = 0; i < particles_.size(); ++i) {
        ParticleSystem* ps = particles_[i];
        if (ps->IsActiveAndEnabled() && !ps->IsDestroyed()) ps->Simulate(dt);
    }
}

DirectionalLight* RenderWorld::MainLight() const {
    for (DirectionalLight* l : lights_)
        if (l->IsActiveAndEnabled()) return l;
    return nullptr;
}

}  // namespace engine
