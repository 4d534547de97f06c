#pragma once

namespace engine {
class Registry;
// Registers the render module's component types (Camera, MeshRenderer, LineRenderer,
// SpriteRenderer, ParticleSystem, DirectionalLight) with scene data.
void RegisterRender(Registry& r);
}  // namespace engine
