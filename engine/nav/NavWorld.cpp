#include "engine/nav/NavWorld.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"

namespace engine {

namespace detail {

struct NavData {
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    float climb = 0.4f;
    float height = 2.0f;
    ~NavData() {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }
};

}  // namespace detail

namespace {

NavWorld* gCurrent = nullptr;

constexpr int kMaxPolys = 256;        // per path; a 60 x 60 arena needs a few dozen
constexpr int kMaxSamplePolys = 128;  // polygons looked at by one nearest-point query
constexpr unsigned char kWalkArea = 0;

// Recast and Detour leave their builders' scratch to the caller; these keep it tidy.
template <class T, void (*Free)(T*)>
struct Owned {
    T* p = nullptr;
    ~Owned() { Free(p); }
    T* operator->() const { return p; }
    T& operator*() const { return *p; }
};

// Each areaMask bit is one area; the only area here is 0, "walkable", on poly flag bit 0.
void MakeFilter(int areaMask, dtQueryFilter& filter) {
    filter.setIncludeFlags(static_cast<unsigned short>(areaMask & 0xffff));
    filter.setExcludeFlags(0);
}

Vector3 V(const float* p) { return {p[0], p[1], p[2]}; }

}  // namespace

NavWorld::NavWorld(Scene& scene) : SceneSystem(scene) { gCurrent = this; }

NavWorld::~NavWorld() {
    if (gCurrent == this) gCurrent = nullptr;
}

NavWorld* NavWorld::Current() { return gCurrent; }

void NavWorld::OnLoaded() {
    gCurrent = this;
    if (surface && !baked_) Bake(*surface);
}

void NavWorld::Animate(float) { gCurrent = this; }

bool NavWorld::IsEmpty() const { return PolygonCount() == 0; }

int NavWorld::PolygonCount() const {
    if (!data_ || !data_->mesh) return 0;
    const dtNavMesh* m = data_->mesh;
    int n = 0;
    for (int i = 0; i < m->getMaxTiles(); ++i) {
        const dtMeshTile* t = m->getTile(i);
        if (t && t->header) n += t->header->polyCount;
    }
    return n;
}

bool NavWorld::Bake(const NavMeshBuildSettings& s) {
    auto started = std::chrono::steady_clock::now();
    gCurrent = this;
    baked_ = true;
    ++bakes_;
    settings_ = s;
    data_.reset();
    edges_.clear();
    auto finish = [&](bool ok) {
        bakeMs_ =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                .count();
        return ok;
    };

    // The geometry: every enabled navigation-static collider of an active object.
    std::vector<Collider*> colliders;
    GetScene().FindComponents<Collider>(colliders, false);
    std::vector<Vector3> points;
    std::vector<int> tris;
    for (Collider* c : colliders)
        if (c->navigationStatic && c->Enabled() && !c->IsDestroyed())
            c->AppendTriangles(points, tris);
    if (tris.empty()) return finish(true);  // an empty mesh: every query answers none

    if (!(s.cellSize > 0.0f) || !(s.cellHeight > 0.0f) || !(s.agentHeight > 0.0f) ||
        s.agentRadius < 0.0f) {
        Log::Error(
            "NavMeshSurface: cellSize, cellHeight and agentHeight must be positive and agentRadius "
            "not "
            "negative; no navigation mesh was baked");
        return finish(false);
    }

    std::vector<float> verts;
    verts.reserve(points.size() * 3);
    for (const Vector3& p : points) verts.insert(verts.end(), {p.x, p.y, p.z});
    const int nverts = static_cast<int>(points.size());
    const int ntris = static_cast<int>(tris.size() / 3);

    rcConfig cfg;
    std::memset(&cfg, 0, sizeof(cfg));
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.maxSlope;
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(s.stepHeight / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    cfg.maxVertsPerPoly = 6;
    cfg.detailSampleDist = 6.0f * cfg.cs;
    cfg.detailSampleMaxError = cfg.ch;
    rcCalcBounds(verts.data(), nverts, cfg.bmin, cfg.bmax);
    // Room above the highest surface for the agents standing on it.
    cfg.bmax[1] += s.agentHeight;
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

    rcContext ctx(false);
    auto fail = [&](const char* stage) {
        Log::Error(std::string("NavMeshSurface: the bake failed while ") + stage +
                   "; the scene has no navigation mesh");
        return finish(false);
    };
    Owned<rcHeightfield, rcFreeHeightField> solid{rcAllocHeightfield()};
    if (!solid.p || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax,
                                         cfg.cs, cfg.ch))
        return fail("making the height field");
    std::vector<unsigned char> areas(static_cast<std::size_t>(ntris), 0);
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts.data(), nverts, tris.data(), ntris,
                            areas.data());
    if (!rcRasterizeTriangles(&ctx, verts.data(), nverts, tris.data(), areas.data(), ntris, *solid,
                              cfg.walkableClimb))
        return fail("rasterising the colliders");
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

    Owned<rcCompactHeightfield, rcFreeCompactHeightfield> chf{rcAllocCompactHeightfield()};
    if (!chf.p ||
        !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
        return fail("compacting the height field");
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf))
        return fail("keeping the agent radius clear");
    if (!rcBuildDistanceField(&ctx, *chf)) return fail("building the distance field");
    if (!rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea))
        return fail("building regions");
    Owned<rcContourSet, rcFreeContourSet> cset{rcAllocContourSet()};
    if (!cset.p || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset))
        return fail("tracing contours");
    Owned<rcPolyMesh, rcFreePolyMesh> pmesh{rcAllocPolyMesh()};
    if (!pmesh.p || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh))
        return fail("building polygons");
    Owned<rcPolyMeshDetail, rcFreePolyMeshDetail> dmesh{rcAllocPolyMeshDetail()};
    if (!dmesh.p || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist,
                                           cfg.detailSampleMaxError, *dmesh))
        return fail("building the detail mesh");
    if (pmesh->npolys == 0) return finish(true);

    // Detour's default filter excludes polygons without flags: every walkable one gets area 0's
    // bit.
    for (int i = 0; i < pmesh->npolys; ++i) {
        if (pmesh->areas[i] == RC_WALKABLE_AREA) {
            pmesh->areas[i] = kWalkArea;
            pmesh->flags[i] = 1u << kWalkArea;
        } else {
            pmesh->flags[i] = 0;
        }
    }

    dtNavMeshCreateParams params;
    std::memset(&params, 0, sizeof(params));
    params.verts = pmesh->verts;
    params.vertCount = pmesh->nverts;
    params.polys = pmesh->polys;
    params.polyAreas = pmesh->areas;
    params.polyFlags = pmesh->flags;
    params.polyCount = pmesh->npolys;
    params.nvp = pmesh->nvp;
    params.detailMeshes = dmesh->meshes;
    params.detailVerts = dmesh->verts;
    params.detailVertsCount = dmesh->nverts;
    params.detailTris = dmesh->tris;
    params.detailTriCount = dmesh->ntris;
    params.walkableHeight = s.agentHeight;
    params.walkableRadius = s.agentRadius;
    params.walkableClimb = s.stepHeight;
    rcVcopy(params.bmin, pmesh->bmin);
    rcVcopy(params.bmax, pmesh->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    unsigned char* navData = nullptr;
    int navDataSize = 0;
    if (!dtCreateNavMeshData(&params, &navData, &navDataSize))
        return fail("packing the mesh for Detour");

    auto data = std::make_unique<detail::NavData>();
    data->climb = s.stepHeight;
    data->height = s.agentHeight;
    data->mesh = dtAllocNavMesh();
    if (!data->mesh || dtStatusFailed(data->mesh->init(navData, navDataSize, DT_TILE_FREE_DATA))) {
        if (!data->mesh) dtFree(navData);
        return fail("loading the mesh into Detour");
    }
    data->query = dtAllocNavMeshQuery();
    if (!data->query || dtStatusFailed(data->query->init(data->mesh, 2048)))
        return fail("preparing queries");

    // Outline of every polygon for the overlay, lifted a little off the ground.
    const dtNavMesh* m = data->mesh;
    for (int ti = 0; ti < m->getMaxTiles(); ++ti) {
        const dtMeshTile* tile = m->getTile(ti);
        if (!tile || !tile->header) continue;
        for (int pi = 0; pi < tile->header->polyCount; ++pi) {
            const dtPoly& p = tile->polys[pi];
            for (int k = 0; k < p.vertCount; ++k) {
                Vector3 a = V(&tile->verts[p.verts[k] * 3]);
                Vector3 b = V(&tile->verts[p.verts[(k + 1) % p.vertCount] * 3]);
                edges_.push_back(a + Vector3(0, 0.05f, 0));
                edges_.push_back(b + Vector3(0, 0.05f, 0));
            }
        }
    }
    data_ = std::move(data);
    return finish(true);
}

bool NavWorld::SamplePosition(Vector3 source, NavMeshHit& hit, float maxDistance,
                              int areaMask) const {
    hit.position = source;
    hit.distance = std::numeric_limits<float>::infinity();
    hit.hit = false;
    if (!data_ || !(maxDistance >= 0.0f)) return false;
    dtQueryFilter filter;
    MakeFilter(areaMask, filter);
    const float center[3] = {source.x, source.y, source.z};
    const float extents[3] = {maxDistance, maxDistance, maxDistance};
    dtPolyRef polys[kMaxSamplePolys];
    int count = 0;
    data_->query->queryPolygons(center, extents, &filter, polys, &count, kMaxSamplePolys);
    // Detour's own nearest-polygon search favours polygons under the point; the radius here is a
    // true distance, so every candidate is measured.
    float best = std::numeric_limits<float>::infinity();
    Vector3 bestPoint;
    for (int i = 0; i < count; ++i) {
        float closest[3];
        if (dtStatusFailed(data_->query->closestPointOnPoly(polys[i], center, closest, nullptr)))
            continue;
        float d = Vector3::Distance(V(closest), source);
        if (d < best) {
            best = d;
            bestPoint = V(closest);
        }
    }
    if (!(best <= maxDistance)) return false;
    hit.position = bestPoint;
    hit.distance = best;
    hit.hit = true;
    return true;
}

bool NavWorld::CalculatePath(Vector3 source, Vector3 target, int areaMask,
                             NavMeshPath& path) const {
    path.status = NavMeshPathStatus::PathInvalid;
    path.corners.clear();
    if (!data_) return false;
    dtNavMeshQuery& q = *data_->query;
    dtQueryFilter filter;
    MakeFilter(areaMask, filter);
    const float extents[3] = {0.5f, data_->height, 0.5f};
    const float start[3] = {source.x, source.y, source.z};
    const float end[3] = {target.x, target.y, target.z};
    dtPolyRef startRef = 0, endRef = 0;
    float startPt[3], endPt[3];
    // findNearestPoly succeeds with a zero reference when nothing is near.
    if (dtStatusFailed(q.findNearestPoly(start, extents, &filter, &startRef, startPt)) ||
        startRef == 0)
        return false;
    if (dtStatusFailed(q.findNearestPoly(end, extents, &filter, &endRef, endPt)) || endRef == 0)
        return false;

    dtPolyRef polys[kMaxPolys];
    int npolys = 0;
    dtStatus st = q.findPath(startRef, endRef, startPt, endPt, &filter, polys, &npolys, kMaxPolys);
    if (dtStatusFailed(st) || npolys == 0) return false;
    bool partial = dtStatusDetail(st, DT_PARTIAL_RESULT) || polys[npolys - 1] != endRef;
    float goal[3] = {endPt[0], endPt[1], endPt[2]};
    if (partial) {
        // The goal lies beyond the last polygon reached: aim at that polygon's nearest point.
        if (dtStatusFailed(q.closestPointOnPoly(polys[npolys - 1], endPt, goal, nullptr)))
            return false;
    }
    float straight[kMaxPolys * 3];
    int nstraight = 0;
    st = q.findStraightPath(startPt, goal, polys, npolys, straight, nullptr, nullptr, &nstraight,
                            kMaxPolys);
    if (dtStatusFailed(st) || nstraight == 0) return false;
    for (int i = 0; i < nstraight; ++i) path.corners.push_back(V(&straight[i * 3]));
    path.status = partial ? NavMeshPathStatus::PathPartial : NavMeshPathStatus::PathComplete;
    return true;
}

}  // namespace engine
