/*
 * Ties a surface component to its scene's NavWorld, which does the baking and keeps the mesh. The
 * world's surface pointer names the one surface in charge. Requests made during a frame only raise
 * a flag or queue a box, and OnAfterFrame carries them out.
 */
#include "engine/nav/NavMeshSurface.h"

#include "engine/core/Gizmos.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/data/Registry.h"
#include "engine/nav/NavWorld.h"
#include "engine/physics/Collider.h"

namespace engine {

void NavMeshSurface::Register(Registry& r) {
    r.Component<NavMeshSurface>("NavMeshSurface")
        .Field("agentRadius", &NavMeshBuildSettings::agentRadius)
        .Field("agentHeight", &NavMeshBuildSettings::agentHeight)
        .Field("stepHeight", &NavMeshBuildSettings::stepHeight)
        .Field("maxSlope", &NavMeshBuildSettings::maxSlope)
        .Field("cellSize", &NavMeshBuildSettings::cellSize)
        .Field("cellHeight", &NavMeshBuildSettings::cellHeight)
        .Field("tileSize", &NavMeshBuildSettings::tileSize)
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

// Repeats the cleanup in case OnDestroy never ran; a second run finds the pointer no longer its
// own and changes nothing.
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

void NavMeshSurface::RequestUpdate(const Collider& collider) {
    // The box is taken now: the collider may be gone by the end of the frame.
    std::vector<Vector3> points;
    std::vector<int> tris;
    collider.AppendTriangles(points, tris);
    // Without triangles there is nothing to queue, and points[0] below needs a point.
    if (points.empty()) return;
    // Starts from a real point, since a zero box would stretch to the origin: (1,0,2) and (4,3,-1)
    // give min (1,0,-1), max (4,3,2).
    NavBounds b{points[0], points[0]};
    for (const Vector3& p : points) {
        b.min = Vector3::Min(b.min, p);
        b.max = Vector3::Max(b.max, p);
    }
    pendingAreas_.push_back(b);
}

void NavMeshSurface::OnAfterFrame() {
    if (bakeRequested_) {
        bakeRequested_ = false;
        pendingAreas_.clear();
        BuildNavMesh();
        return;
    }
    if (pendingAreas_.empty()) return;
    NavWorld& w = GetScene().System<NavWorld>();
    // A surface not in charge drops its boxes unused.
    if (w.surface == this) w.UpdateAreas(pendingAreas_);
    pendingAreas_.clear();
}

bool NavMeshSurface::BuildNavMesh() {
    NavWorld& w = GetScene().System<NavWorld>();
    // A surface turned away in OnCreate can take charge here once the pointer is free.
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
    // Two points make a segment: four give 0-1 and 2-3. Testing i + 1 avoids the unsigned wrap of
    // size() - 1 on an empty list.
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) Gizmos::DrawLine(lines[i], lines[i + 1]);
}

}  // namespace engine
