#include "engine/nav/NavMeshSurface.h"

#include "engine/core/Gizmos.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/data/Registry.h"
#include "engine/nav/NavWorld.h"

namespace engine {

void NavMeshSurface::Register(Registry& r) {
    r.Component<NavMeshSurface>("NavMeshSurface")
        .Field("agentRadius", &NavMeshBuildSettings::agentRadius)
        .Field("agentHeight", &NavMeshBuildSettings::agentHeight)
        .Field("stepHeight", &NavMeshBuildSettings::stepHeight)
        .Field("maxSlope", &NavMeshBuildSettings::maxSlope)
        .Field("cellSize", &NavMeshBuildSettings::cellSize)
        .Field("cellHeight", &NavMeshBuildSettings::cellHeight)
        .Field("overlayColor", &NavMeshSurface::overlayColor);
}

void NavMeshSurface::OnCreate() {
    NavWorld& w = GetScene().System<NavWorld>();
    if (w.surface && w.surface != this) {
        Log::Error("NavMeshSurface on '" + GetObject().Name() +
                   "': the scene has one already, on '" + w.surface->GetObject().Name() +
                   "'; this one is ignored");
        return;
    }
    w.surface = this;
}

NavMeshSurface::~NavMeshSurface() { OnDestroy(); }

void NavMeshSurface::OnDestroy() {
    // The baked mesh stays with the scene; only the pointer back to this surface goes.
    if (NavWorld* w = GetScene().FindSystem<NavWorld>(); w && w->surface == this)
        w->surface = nullptr;
}

void NavMeshSurface::OnStart() {
    // Made in code after the load: bake now that the scene's colliders exist.
    NavWorld& w = GetScene().System<NavWorld>();
    if (w.surface == this && !w.IsBaked()) w.Bake(*this);
}

void NavMeshSurface::OnAfterFrame() {
    if (!bakeRequested_) return;
    bakeRequested_ = false;
    BuildNavMesh();
}

bool NavMeshSurface::BuildNavMesh() {
    NavWorld& w = GetScene().System<NavWorld>();
    if (w.surface && w.surface != this) return false;
    w.surface = this;
    return w.Bake(*this);
}

void NavMeshSurface::OnDrawOverlay() {
    NavWorld* w = GetScene().FindSystem<NavWorld>();
    if (!w || w->surface != this) return;
    const auto& lines = w->EdgeLines();
    Gizmos::SetColor(overlayColor);
    Gizmos::SetMatrix(Matrix4x4::Identity());
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) Gizmos::DrawLine(lines[i], lines[i + 1]);
}

}  // namespace engine
