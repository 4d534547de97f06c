/*
 * Hands one Registry to the static Register function of six component types in turn; a new
 * component type in this module needs its own call here.
 */
#include "engine/render/RenderModule.h"

#include "engine/data/Registry.h"
#include "engine/render/Camera.h"
#include "engine/render/DirectionalLight.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/SpriteRenderer.h"

namespace engine {

void RegisterRender(Registry& r) {
    Camera::Register(r);
    DirectionalLight::Register(r);
    LineRenderer::Register(r);
    MeshRenderer::Register(r);
    ParticleSystem::Register(r);
    SpriteRenderer::Register(r);
}

}  // namespace engine
