#pragma once

#include <memory>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Scene.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshSurface.h"

namespace engine {

namespace detail {
struct NavData;
}

// The navigation mesh of one scene, made by its NavMeshSurface. The world of the scene that
// loaded or ran a frame last is the one NavMesh's static queries use.
class NavWorld : public SceneSystem {
public:
    explicit NavWorld(Scene& scene);
    ~NavWorld() override;

    void OnLoaded() override;
    void Animate(float delta) override;

    static NavWorld* Current();

    // Bakes from the scene's navigation-static colliders. False with an error logged on failure.
    bool Bake(const NavMeshBuildSettings& settings);
    bool IsBaked() const { return baked_; }
    bool IsEmpty() const;
    int PolygonCount() const;
    // Polygon edges, two points a line, for the overlay.
    const std::vector<Vector3>& EdgeLines() const { return edges_; }
    // Milliseconds the last bake took.
    double LastBakeMs() const { return bakeMs_; }
    // Bakes run on this scene, the failed ones included.
    int BakeCount() const { return bakes_; }

    bool SamplePosition(Vector3 source, NavMeshHit& hit, float maxDistance, int areaMask) const;
    bool CalculatePath(Vector3 source, Vector3 target, int areaMask, NavMeshPath& path) const;

    NavMeshSurface* surface = nullptr;

private:
    std::unique_ptr<detail::NavData> data_;
    std::vector<Vector3> edges_;
    NavMeshBuildSettings settings_;
    double bakeMs_ = 0.0;
    int bakes_ = 0;
    bool baked_ = false;
};

}  // namespace engine
