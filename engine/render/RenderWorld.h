#pragma once

// The render lists of one scene: every created renderer, light and particle system, in creation
// order. Components add themselves at OnCreate and leave at OnDestroy, so the renderer walks
// flat lists instead of the object tree. Particles are simulated here in LateFrame (after every
// game hook of the frame, before drawing), with or without a window, so that their state (alive,
// counts) is the same headless.

#include <algorithm>
#include <vector>

#include "engine/core/Scene.h"

namespace engine {

class MeshRenderer;
class LineRenderer;
class SpriteRenderer;
class ParticleSystem;
class DirectionalLight;

class RenderWorld : public SceneSystem {
public:
    using SceneSystem::SceneSystem;

    void LateFrame() override;

    const std::vector<MeshRenderer*>& Meshes() const { return meshes_; }
    const std::vector<LineRenderer*>& Lines() const { return lines_; }
    const std::vector<SpriteRenderer*>& Sprites() const { return sprites_; }
    const std::vector<ParticleSystem*>& Particles() const { return particles_; }
    const std::vector<DirectionalLight*>& Lights() const { return lights_; }

    // The first active, enabled light; null when the scene has none (the renderer then uses a
    // default light from above).
    DirectionalLight* MainLight() const;

    template <class T>
    void Add(T* c) {
        ListFor(c).push_back(c);
    }
    template <class T>
    void Remove(T* c) {
        auto& list = ListFor(c);
        list.erase(std::remove(list.begin(), list.end(), c), list.end());
    }

private:
    std::vector<MeshRenderer*>& ListFor(MeshRenderer*) { return meshes_; }
    std::vector<LineRenderer*>& ListFor(LineRenderer*) { return lines_; }
    std::vector<SpriteRenderer*>& ListFor(SpriteRenderer*) { return sprites_; }
    std::vector<ParticleSystem*>& ListFor(ParticleSystem*) { return particles_; }
    std::vector<DirectionalLight*>& ListFor(DirectionalLight*) { return lights_; }

    std::vector<MeshRenderer*> meshes_;
    std::vector<LineRenderer*> lines_;
    std::vector<SpriteRenderer*> sprites_;
    std::vector<ParticleSystem*> particles_;
    std::vector<DirectionalLight*> lights_;
};

// Base of the components that sit in a RenderWorld list: joins at OnCreate, leaves at OnDestroy
// (or destruction, whichever comes first).
template <class Self>
class Listed {
protected:
    void Join(Self* self) {
        if (world_) return;
        world_ = &self->GetScene().template System<RenderWorld>();
        world_->Add(self);
    }
    void Leave(Self* self) {
        if (!world_) return;
        world_->Remove(self);
        world_ = nullptr;
    }

private:
    RenderWorld* world_ = nullptr;
};

}  // namespace engine
