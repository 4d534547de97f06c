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
    // The mesh is a grid of square tiles (settings.tileSize cells a side) over the geometry's
    // bounds, so that a later change can rebuild only the tiles it touches.
    bool Bake(const NavMeshBuildSettings& settings);
    // Rebuilds, from the scene as it is now, only the tiles that the given world-space boxes
    // (with the agent radius round them) overlap: the cheap path for a collider switched off or
    // on. Each tile is built once however many boxes touch it. When the geometry no longer fits
    // the baked grid (a collider switched on beyond it) or nothing was baked yet, this is a full
    // Bake instead. Boxes wholly outside the grid rebuild nothing. False with an error logged
    // when a tile failed to build (that tile is left without polygons).
    bool UpdateAreas(const std::vector<NavBounds>& areas);
    bool IsBaked() const { return baked_; }
    bool IsEmpty() const;
    // Walkable polygons (unreachable islands left out).
    int PolygonCount() const;
    // Polygon edges, two points a line, for the overlay.
    const std::vector<Vector3>& EdgeLines() const { return edges_; }
    // Milliseconds the last bake took.
    double LastBakeMs() const { return bakeMs_; }
    // Bakes run on this scene, the failed ones included (updates not counted).
    int BakeCount() const { return bakes_; }
    // Updates (UpdateAreas that did not fall back to a full bake), the tiles they rebuilt in
    // all and in the last one, and the milliseconds the last one took.
    int UpdateCount() const { return updates_; }
    int TilesRebuilt() const { return tilesRebuilt_; }
    int LastUpdateTiles() const { return lastUpdateTiles_; }
    double LastUpdateMs() const { return updateMs_; }
    // Tiles of the grid (columns x rows), with or without polygons; 0 before a bake.
    int TileColumns() const;
    int TileRows() const;
    // Bumped whenever the polygons of tile (x, z) are rebuilt; for checking what an update left
    // alone. -1 outside the grid.
    int TileRevision(int x, int z) const;
    // The tile holding a world point, or false outside the grid.
    bool TileAt(Vector3 p, int& x, int& z) const;

    // The nearest mesh point within a true 3-D distance. Polygons that cannot beat the nearest one
    // found so far are not measured, and a narrow column under and over the source is searched
    // first to find a near one early; the answer is the one a measure of every polygon in the box
    // gives, ties going to the polygon Detour lists first.
    // A source that is itself an earlier answer, lying on its remembered polygon, is answered
    // with no search at all, unless a coordinate is 0 or nearly so.
    bool SamplePosition(Vector3 source, NavMeshHit& hit, float maxDistance, int areaMask) const;
    // Queries settled so (and path ends: an earlier answer inside its remembered polygon, clear
    // of the outline, is on that polygon by the nearest-polygon rule).
    int SettledByMemory() const { return settledByMemory_; }
    // Each end is taken to its polygon by Detour's nearest-polygon rule, skipping polygons that
    // cannot beat the best so far; the same polygon and point as Detour's findNearestPoly.
    bool CalculatePath(Vector3 source, Vector3 target, int areaMask, NavMeshPath& path) const;

    // Every query in its plain form, each polygon of the box measured and Detour's own
    // nearest-polygon search: the reference the quick forms are checked against (tests,
    // benchmarks). Process-wide, off by default.
    static void SetExhaustive(bool on);
    static bool Exhaustive();

    NavMeshSurface* surface = nullptr;

private:
    bool NearestPolygon(const float* center, const float* extents, int areaMask,
                        unsigned int& ref, float* point) const;
    bool Gather();
    bool BuildTile(int tx, int tz);
    void DropIslands();
    void RebuildEdges();

    std::unique_ptr<detail::NavData> data_;
    std::vector<Vector3> edges_;
    NavMeshBuildSettings settings_;
    double bakeMs_ = 0.0;
    int bakes_ = 0;
    int updates_ = 0;
    int tilesRebuilt_ = 0;
    int lastUpdateTiles_ = 0;
    double updateMs_ = 0.0;
    bool baked_ = false;
    mutable int settledByMemory_ = 0;
};

}  // namespace engine
