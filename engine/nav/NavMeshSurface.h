#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class Collider;
class Registry;

// An axis-aligned box in world space.
struct NavBounds {
    Vector3 min;
    Vector3 max;
};

// What the bake needs to know about the agents that walk the mesh.
struct NavMeshBuildSettings {
    float agentRadius = 0.5f;  // metres kept clear of walls and obstacles
    float agentHeight = 2.0f;  // clearance needed under overhangs
    float stepHeight = 0.4f;   // highest ledge walked up
    float maxSlope = 45.0f;    // steepest walkable slope, degrees
    float cellSize = 0.3f;     // horizontal voxel size: finer is more exact and slower
    float cellHeight = 0.2f;   // vertical voxel size
    int tileSize = 32;         // cells a side of one tile of the mesh: smaller tiles update faster
};

// Bakes the scene's navigation mesh from the enabled colliders marked navigationStatic, once the
// scene has loaded (a surface made in code bakes before its first frame). One surface a scene.
// The overlay pass draws the mesh's polygon edges.
class NavMeshSurface : public Component, public NavMeshBuildSettings {
public:
    static void Register(Registry& r);

    ~NavMeshSurface() override;
    void OnCreate() override;
    void OnDestroy() override;
    void OnStart() override;
    void OnAfterFrame() override;
    void OnDrawOverlay() override;

    // Bakes again from the scene as it is now. False (with an error logged) when the bake failed;
    // an empty mesh for a scene without walkable geometry is a success.
    bool BuildNavMesh();
    // Bakes again after this frame's routines (OnAfterFrame), once however often it was asked in
    // the frame: for geometry that changes at run time (a collider switched off, a wall gone).
    // Colliders to leave out must be disabled by then; destruction comes later, at EndFrame.
    // A full bake also takes in every update asked for in the same frame.
    void RequestBake() { bakeRequested_ = true; }
    bool BakeRequested() const { return bakeRequested_; }
    // The cheap path for one collider switched off or on (or moved) at run time: after this
    // frame's routines only the mesh tiles under the collider's box, where it stands now, are
    // rebuilt from the scene as it is then (NavWorld::UpdateArea). Ask after changing it; ask
    // both before and after a move. Asking several times in a frame, for one or many colliders,
    // rebuilds each tile touched once. The collider may be destroyed after asking.
    void RequestUpdate(const Collider& collider);
    bool UpdateRequested() const { return !pendingAreas_.empty(); }

    Color overlayColor{0.2f, 0.8f, 1.0f, 1.0f};

private:
    bool bakeRequested_ = false;
    std::vector<NavBounds> pendingAreas_;
};

}  // namespace engine
