#include "engine/nav/NavWorld.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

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
    float cellHeight = 0.2f;
    // The tile grid, fixed by the full bake: its origin and extent (y spans the geometry and an
    // agent's height over it), tiles a side, and the per-tile Recast settings with the border of
    // cells round each tile that lets neighbours agree at their seam.
    rcConfig base{};
    float bmin[3] = {0, 0, 0};
    float bmax[3] = {0, 0, 0};
    int columns = 0;
    int rows = 0;
    float tileWorld = 0.0f;
    std::vector<int> revisions;
    std::vector<char> marks;  // tiles an update rebuilds
    std::vector<int> polyStart;  // scratch of the search for islands
    std::vector<int> component;
    std::vector<dtPolyRef> patch;
    // The scene's geometry, gathered once per bake or update and shared by the tiles built then.
    std::vector<Vector3> points;
    std::vector<int> tris;
    std::vector<float> verts;
    std::vector<unsigned char> areas;
    // The polygons of the last few nearest-point answers, by the exact point answered. Callers
    // hand an answer back as the next query's point (a route's ends, a snapped goal snapped
    // again): that polygon, measured first, bounds the search from the start. Dropped whenever
    // a tile is rebuilt; a polygon that has lost its walkable flag since is passed over.
    struct Seed {
        float point[3];
        dtPolyRef ref;
        int areaMask;
    };
    static constexpr int kSeeds = 4;
    Seed seeds[kSeeds] = {};
    int seedCount = 0;
    int seedNext = 0;
    void Remember(const float* point, dtPolyRef ref, int areaMask) {
        Seed& s = seeds[seedNext];
        rcVcopy(s.point, point);
        s.ref = ref;
        s.areaMask = areaMask;
        seedNext = (seedNext + 1) % kSeeds;
        seedCount = std::min(seedCount + 1, kSeeds);
    }
    dtPolyRef SeedFor(const float* point, int areaMask) const {
        for (int i = 0; i < seedCount; ++i)
            if (seeds[i].areaMask == areaMask && std::memcmp(seeds[i].point, point, sizeof seeds[i].point) == 0)
                return seeds[i].ref;
        return 0;
    }
    ~NavData() {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }
};

}  // namespace detail

namespace {

NavWorld* gCurrent = nullptr;

constexpr int kMaxPolys = 256;        // per path; a 60 x 60 arena needs a few dozen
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
// Kept per thread for the last mask asked: a filter's constructor fills its 64 area costs, a
// fair part of a short query, and the bots ask several a step with the same mask.
const dtQueryFilter& FilterFor(int areaMask) {
    thread_local dtQueryFilter filter = [] {
        dtQueryFilter f;
        f.setExcludeFlags(0);
        return f;
    }();
    const auto want = static_cast<unsigned short>(areaMask & 0xffff);
    if (filter.getIncludeFlags() != want) filter.setIncludeFlags(want);
    return filter;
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
        if (!t || !t->header) continue;
        for (int k = 0; k < t->header->polyCount; ++k) n += t->polys[k].flags != 0 ? 1 : 0;
    }
    return n;
}

namespace {

// Every enabled navigation-static collider of an active object, as triangles with Recast's
// walkable marks.
void GatherGeometry(Scene& scene, detail::NavData& d, float maxSlope) {
    thread_local std::vector<Collider*> colliders;
    colliders.clear();
    scene.FindComponents<Collider>(colliders, false);
    d.points.clear();
    d.tris.clear();
    for (Collider* c : colliders)
        if (c->navigationStatic && c->Enabled() && !c->IsDestroyed())
            c->AppendTriangles(d.points, d.tris);
    d.verts.clear();
    for (const Vector3& p : d.points) d.verts.insert(d.verts.end(), {p.x, p.y, p.z});
    d.areas.assign(d.tris.size() / 3, 0);
    if (d.tris.empty()) return;
    rcContext ctx(false);
    rcMarkWalkableTriangles(&ctx, maxSlope, d.verts.data(), static_cast<int>(d.points.size()),
                            d.tris.data(), static_cast<int>(d.tris.size() / 3), d.areas.data());
}

int TileBits(int tiles) {
    int bits = 0;
    while ((1 << bits) < tiles) ++bits;
    return bits;
}

}  // namespace

int NavWorld::TileColumns() const { return data_ ? data_->columns : 0; }
int NavWorld::TileRows() const { return data_ ? data_->rows : 0; }

int NavWorld::TileRevision(int x, int z) const {
    if (!data_ || x < 0 || z < 0 || x >= data_->columns || z >= data_->rows) return -1;
    return data_->revisions[static_cast<std::size_t>(z * data_->columns + x)];
}

bool NavWorld::TileAt(Vector3 p, int& x, int& z) const {
    if (!data_ || data_->columns == 0) return false;
    const float fx = (p.x - data_->bmin[0]) / data_->tileWorld;
    const float fz = (p.z - data_->bmin[2]) / data_->tileWorld;
    if (!(fx >= 0.0f) || !(fz >= 0.0f)) return false;
    x = static_cast<int>(fx);
    z = static_cast<int>(fz);
    return x < data_->columns && z < data_->rows;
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

    auto data = std::make_unique<detail::NavData>();
    GatherGeometry(GetScene(), *data, s.maxSlope);
    if (data->tris.empty()) return finish(true);  // an empty mesh: every query answers none

    if (!(s.cellSize > 0.0f) || !(s.cellHeight > 0.0f) || !(s.agentHeight > 0.0f) ||
        s.agentRadius < 0.0f || s.tileSize < 8) {
        Log::Error(
            "NavMeshSurface: cellSize, cellHeight and agentHeight must be positive, agentRadius "
            "not negative and tileSize at least 8; no navigation mesh was baked");
        return finish(false);
    }

    rcConfig& cfg = data->base;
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
    cfg.tileSize = s.tileSize;
    // A tile sees this far past its edges, so erosion and regions agree across the seam.
    cfg.borderSize = cfg.walkableRadius + 3;
    cfg.width = cfg.height = cfg.tileSize + 2 * cfg.borderSize;

    rcCalcBounds(data->verts.data(), static_cast<int>(data->points.size()), data->bmin,
                 data->bmax);
    // Room above the highest surface for the agents standing on it.
    data->bmax[1] += s.agentHeight;
    int gw = 0, gh = 0;
    rcCalcGridSize(data->bmin, data->bmax, cfg.cs, &gw, &gh);
    data->columns = std::max(1, (gw + cfg.tileSize - 1) / cfg.tileSize);
    data->rows = std::max(1, (gh + cfg.tileSize - 1) / cfg.tileSize);
    data->tileWorld = static_cast<float>(cfg.tileSize) * cfg.cs;
    // Detour's 32-bit polygon references split their bits between tiles and polygons a tile.
    const int tileBits = TileBits(data->columns * data->rows);
    if (tileBits > 14) {
        Log::Error("NavMeshSurface: " + std::to_string(data->columns) + " x " +
                   std::to_string(data->rows) +
                   " tiles are too many (raise tileSize or cellSize); no navigation mesh was baked");
        return finish(false);
    }
    dtNavMeshParams np;
    std::memset(&np, 0, sizeof(np));
    rcVcopy(np.orig, data->bmin);
    np.tileWidth = np.tileHeight = data->tileWorld;
    np.maxTiles = 1 << tileBits;
    np.maxPolys = 1 << (22 - tileBits);
    data->climb = s.stepHeight;
    data->height = s.agentHeight;
    data->cellHeight = s.cellHeight;
    data->mesh = dtAllocNavMesh();
    if (!data->mesh || dtStatusFailed(data->mesh->init(&np))) {
        Log::Error("NavMeshSurface: the bake failed while preparing Detour's tile grid; the scene "
                   "has no navigation mesh");
        return finish(false);
    }
    data->query = dtAllocNavMeshQuery();
    if (!data->query || dtStatusFailed(data->query->init(data->mesh, 2048))) {
        Log::Error("NavMeshSurface: the bake failed while preparing queries; the scene has no "
                   "navigation mesh");
        return finish(false);
    }
    data->revisions.assign(static_cast<std::size_t>(data->columns * data->rows), 0);
    data->marks.assign(data->revisions.size(), 0);
    data_ = std::move(data);
    bool ok = true;
    for (int z = 0; z < data_->rows; ++z)
        for (int x = 0; x < data_->columns; ++x) ok = BuildTile(x, z) && ok;
    DropIslands();
    RebuildEdges();
    return finish(ok);
}

bool NavWorld::UpdateAreas(const std::vector<NavBounds>& areas) {
    if (areas.empty()) return true;
    // Nothing to patch: the change may bring the scene's first walkable geometry.
    if (!data_ || !data_->mesh) return Bake(surface ? static_cast<const NavMeshBuildSettings&>(*surface) : settings_);
    auto started = std::chrono::steady_clock::now();
    gCurrent = this;
    detail::NavData& d = *data_;
    GatherGeometry(GetScene(), d, settings_.maxSlope);
    if (!d.tris.empty()) {
        float gmin[3], gmax[3];
        rcCalcBounds(d.verts.data(), static_cast<int>(d.points.size()), gmin, gmax);
        const float xEnd = d.bmin[0] + static_cast<float>(d.columns) * d.tileWorld;
        const float zEnd = d.bmin[2] + static_cast<float>(d.rows) * d.tileWorld;
        const bool fits = gmin[0] >= d.bmin[0] && gmin[2] >= d.bmin[2] && gmin[1] >= d.bmin[1] &&
                          gmax[0] <= xEnd && gmax[2] <= zEnd &&
                          gmax[1] + settings_.agentHeight <= d.bmax[1];
        if (!fits) return Bake(settings_);
    }

    const float pad = static_cast<float>(d.base.borderSize) * d.base.cs;
    std::fill(d.marks.begin(), d.marks.end(), 0);
    for (const NavBounds& a : areas) {
        if (!(a.max.y >= d.bmin[1]) || !(a.min.y <= d.bmax[1])) continue;
        const float x0 = std::floor((a.min.x - pad - d.bmin[0]) / d.tileWorld);
        const float x1 = std::floor((a.max.x + pad - d.bmin[0]) / d.tileWorld);
        const float z0 = std::floor((a.min.z - pad - d.bmin[2]) / d.tileWorld);
        const float z1 = std::floor((a.max.z + pad - d.bmin[2]) / d.tileWorld);
        if (!(x1 >= 0.0f) || !(z1 >= 0.0f) || !(x0 < static_cast<float>(d.columns)) ||
            !(z0 < static_cast<float>(d.rows)))
            continue;  // wholly outside the grid (or not a number)
        const int tx0 = std::max(0, static_cast<int>(x0));
        const int tz0 = std::max(0, static_cast<int>(z0));
        const int tx1 = std::min(d.columns - 1, static_cast<int>(x1));
        const int tz1 = std::min(d.rows - 1, static_cast<int>(z1));
        for (int z = tz0; z <= tz1; ++z)
            for (int x = tx0; x <= tx1; ++x) d.marks[static_cast<std::size_t>(z * d.columns + x)] = 1;
    }
    bool ok = true;
    int rebuilt = 0;
    for (int z = 0; z < d.rows; ++z)
        for (int x = 0; x < d.columns; ++x)
            if (d.marks[static_cast<std::size_t>(z * d.columns + x)]) {
                ok = BuildTile(x, z) && ok;
                ++rebuilt;
            }
    if (rebuilt > 0) {
        DropIslands();
        RebuildEdges();
    }
    ++updates_;
    tilesRebuilt_ += rebuilt;
    lastUpdateTiles_ = rebuilt;
    updateMs_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                    .count();
    return ok;
}

bool NavWorld::BuildTile(int tx, int tz) {
    detail::NavData& d = *data_;
    d.seedCount = 0;  // its polygons go
    if (const dtTileRef old = d.mesh->getTileRefAt(tx, tz, 0))
        d.mesh->removeTile(old, nullptr, nullptr);
    ++d.revisions[static_cast<std::size_t>(tz * d.columns + tx)];
    if (d.tris.empty()) return true;

    rcConfig cfg = d.base;
    const float pad = static_cast<float>(cfg.borderSize) * cfg.cs;
    cfg.bmin[0] = d.bmin[0] + static_cast<float>(tx) * d.tileWorld - pad;
    cfg.bmin[1] = d.bmin[1];
    cfg.bmin[2] = d.bmin[2] + static_cast<float>(tz) * d.tileWorld - pad;
    cfg.bmax[0] = d.bmin[0] + static_cast<float>(tx + 1) * d.tileWorld + pad;
    cfg.bmax[1] = d.bmax[1];
    cfg.bmax[2] = d.bmin[2] + static_cast<float>(tz + 1) * d.tileWorld + pad;

    rcContext ctx(false);
    auto fail = [&](const char* stage) {
        Log::Error(std::string("NavMeshSurface: building tile ") + std::to_string(tx) + ", " +
                   std::to_string(tz) + " failed while " + stage +
                   "; that tile has no navigation mesh");
        return false;
    };
    const int nverts = static_cast<int>(d.points.size());
    const int ntris = static_cast<int>(d.tris.size() / 3);
    Owned<rcHeightfield, rcFreeHeightField> solid{rcAllocHeightfield()};
    if (!solid.p || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax,
                                         cfg.cs, cfg.ch))
        return fail("making the height field");
    // Triangles beyond the tile's bounds are skipped by the rasteriser itself.
    if (!rcRasterizeTriangles(&ctx, d.verts.data(), nverts, d.tris.data(), d.areas.data(), ntris,
                              *solid, cfg.walkableClimb))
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
    if (!rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea))
        return fail("building regions");
    Owned<rcContourSet, rcFreeContourSet> cset{rcAllocContourSet()};
    if (!cset.p || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset))
        return fail("tracing contours");
    if (cset->nconts == 0) return true;
    Owned<rcPolyMesh, rcFreePolyMesh> pmesh{rcAllocPolyMesh()};
    if (!pmesh.p || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh))
        return fail("building polygons");
    Owned<rcPolyMeshDetail, rcFreePolyMeshDetail> dmesh{rcAllocPolyMeshDetail()};
    if (!dmesh.p || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist,
                                           cfg.detailSampleMaxError, *dmesh))
        return fail("building the detail mesh");
    if (pmesh->npolys == 0) return true;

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
    params.walkableHeight = settings_.agentHeight;
    params.walkableRadius = settings_.agentRadius;
    params.walkableClimb = settings_.stepHeight;
    params.tileX = tx;
    params.tileY = tz;
    params.tileLayer = 0;
    rcVcopy(params.bmin, pmesh->bmin);
    rcVcopy(params.bmax, pmesh->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    unsigned char* navData = nullptr;
    int navDataSize = 0;
    if (!dtCreateNavMeshData(&params, &navData, &navDataSize))
        return fail("packing the tile for Detour");
    if (dtStatusFailed(d.mesh->addTile(navData, navDataSize, DT_TILE_FREE_DATA, 0, nullptr))) {
        dtFree(navData);
        return fail("adding the tile to Detour's mesh");
    }
    return true;
}

void NavWorld::DropIslands() {
    // Recast drops regions smaller than minRegionArea, but keeps any that touch a tile's border
    // since they may go on in the next tile; so the top of a small box that straddles a seam
    // survives as an island nobody can reach. Across the whole mesh: a connected patch of
    // polygons smaller than that area loses its walkable flag, as it would in one big tile.
    detail::NavData& d = *data_;
    dtNavMesh& m = *d.mesh;
    const float minArea =
        static_cast<float>(d.base.minRegionArea) * d.base.cs * d.base.cs;
    const int maxTiles = m.getMaxTiles();
    d.polyStart.assign(static_cast<std::size_t>(maxTiles) + 1, 0);
    for (int ti = 0; ti < maxTiles; ++ti) {
        const dtMeshTile* t = static_cast<const dtNavMesh&>(m).getTile(ti);
        d.polyStart[static_cast<std::size_t>(ti) + 1] =
            d.polyStart[static_cast<std::size_t>(ti)] + (t && t->header ? t->header->polyCount : 0);
    }
    d.component.assign(static_cast<std::size_t>(d.polyStart.back()), -1);
    auto index = [&](dtPolyRef ref) {
        unsigned int salt = 0, it = 0, ip = 0;
        m.decodePolyId(ref, salt, it, ip);
        return static_cast<std::size_t>(d.polyStart[it] + static_cast<int>(ip));
    };
    auto polyArea = [](const dtMeshTile* t, const dtPoly& p) {
        float a = 0.0f;
        const float* v0 = &t->verts[p.verts[0] * 3];
        for (int k = 2; k < p.vertCount; ++k) {
            const float* v1 = &t->verts[p.verts[k - 1] * 3];
            const float* v2 = &t->verts[p.verts[k] * 3];
            a += std::fabs((v1[0] - v0[0]) * (v2[2] - v0[2]) - (v2[0] - v0[0]) * (v1[2] - v0[2]));
        }
        return 0.5f * a;
    };
    for (int ti = 0; ti < maxTiles; ++ti) {
        const dtMeshTile* tile = static_cast<const dtNavMesh&>(m).getTile(ti);
        if (!tile || !tile->header) continue;
        for (int pi = 0; pi < tile->header->polyCount; ++pi) {
            const dtPolyRef seed = m.getPolyRefBase(tile) | static_cast<dtPolyRef>(pi);
            if (d.component[index(seed)] >= 0) continue;
            d.patch.clear();
            d.patch.push_back(seed);
            d.component[index(seed)] = 1;
            float area = 0.0f;
            for (std::size_t k = 0; k < d.patch.size(); ++k) {
                const dtMeshTile* t = nullptr;
                const dtPoly* p = nullptr;
                m.getTileAndPolyByRefUnsafe(d.patch[k], &t, &p);
                area += polyArea(t, *p);
                for (unsigned int l = p->firstLink; l != DT_NULL_LINK; l = t->links[l].next) {
                    const dtPolyRef n = t->links[l].ref;
                    if (n && d.component[index(n)] < 0) {
                        d.component[index(n)] = 1;
                        d.patch.push_back(n);
                    }
                }
            }
            if (area < minArea)
                for (dtPolyRef r : d.patch) m.setPolyFlags(r, 0);
        }
    }
}

void NavWorld::RebuildEdges() {
    // Outline of every polygon for the overlay, lifted a little off the ground.
    edges_.clear();
    const dtNavMesh* m = data_->mesh;
    for (int ti = 0; ti < m->getMaxTiles(); ++ti) {
        const dtMeshTile* tile = m->getTile(ti);
        if (!tile || !tile->header) continue;
        for (int pi = 0; pi < tile->header->polyCount; ++pi) {
            const dtPoly& p = tile->polys[pi];
            if (p.flags == 0) continue;
            for (int k = 0; k < p.vertCount; ++k) {
                Vector3 a = V(&tile->verts[p.verts[k] * 3]);
                Vector3 b = V(&tile->verts[p.verts[(k + 1) % p.vertCount] * 3]);
                edges_.push_back(a + Vector3(0, 0.05f, 0));
                edges_.push_back(b + Vector3(0, 0.05f, 0));
            }
        }
    }
}

namespace {

// Ties between equal distances go to the polygon Detour hands over first, so every search below
// visits polygons in queryPolygons' own order, whatever it skips.

// Detour's own point-in-polygon crossing test, seen from above.
bool Over(const dtMeshTile* tile, const dtPoly* poly, const float* p) {
    bool inside = false;
    const int n = poly->vertCount;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const float* vi = &tile->verts[poly->verts[i] * 3];
        const float* vj = &tile->verts[poly->verts[j] * 3];
        if (((vi[2] > p[2]) != (vj[2] > p[2])) &&
            (p[0] < (vj[0] - vi[0]) * (p[2] - vi[2]) / (vj[2] - vi[2]) + vi[0]))
            inside = !inside;
    }
    return inside;
}

// Floors under the distance from source to any point a polygon's closest-point query can give:
// Detour's closest point lies over the polygon's outline, on its detail surface or on its rim.
// The distance, seen from above, to the outline's bounds is cheap; the one to the outline itself
// (0 inside it) is tighter.
float BoundsFloor(const dtMeshTile* tile, const dtPoly* poly, const float* p) {
    float minX = std::numeric_limits<float>::infinity();
    float maxX = -minX;
    float minZ = minX;
    float maxZ = -minX;
    for (int v = 0; v < poly->vertCount; ++v) {
        const float* q = &tile->verts[poly->verts[v] * 3];
        minX = std::min(minX, q[0]);
        maxX = std::max(maxX, q[0]);
        minZ = std::min(minZ, q[2]);
        maxZ = std::max(maxZ, q[2]);
    }
    const float dx = std::max({minX - p[0], p[0] - maxX, 0.0f});
    const float dz = std::max({minZ - p[2], p[2] - maxZ, 0.0f});
    return std::sqrt(dx * dx + dz * dz);
}

// The distance, seen from above, to the polygon's outline.
float EdgeDistance(const dtMeshTile* tile, const dtPoly* poly, const float* p) {
    float nearest = std::numeric_limits<float>::infinity();
    const int n = poly->vertCount;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const float* vi = &tile->verts[poly->verts[i] * 3];
        const float* vj = &tile->verts[poly->verts[j] * 3];
        const float ex = vi[0] - vj[0];
        const float ez = vi[2] - vj[2];
        const float wx = p[0] - vj[0];
        const float wz = p[2] - vj[2];
        const float len = ex * ex + ez * ez;
        const float t = len > 0.0f ? std::clamp((ex * wx + ez * wz) / len, 0.0f, 1.0f) : 0.0f;
        const float dx = wx - t * ex;
        const float dz = wz - t * ez;
        nearest = std::min(nearest, dx * dx + dz * dz);
    }
    return std::sqrt(nearest);
}

float OutlineFloor(const dtMeshTile* tile, const dtPoly* poly, const float* p) {
    return Over(tile, poly, p) ? 0.0f : EdgeDistance(tile, poly, p);
}

// True when a polygon whose floor is `floor` cannot come nearer than `best` (a distance). The
// margin keeps float rounding of the two from ever dropping a winner.
bool Beyond(float floor, float best) { return floor > best * 1.0001f + 1e-5f; }

// The nearest polygon of a query box and its closest point, by one of two measures:
// - Straight: the true 3-D distance (SamplePosition);
// - Climb: Detour's findNearestPoly rule, under which a point over a polygon and within climbing
//   height of it is on it (0), and otherwise the squared straight distance counts.
// Polygons whose floor lies beyond the best so far are not measured. For the straight measure,
// whose boxes are wide (a wander point's 5 m), a first pass over a narrow column (zero width
// sideways) measures the polygons whose bounds hold the source: the best of them bounds the
// answer, so that the full pass looks only that far sideways, skips every polygon whose floor
// lies beyond it and measures none twice. (The climb measure's boxes are half a metre wide: there
// the column costs more than it saves.) Skipped polygons could never have won, and the winner is
// the first in Detour's order with the least measure: the answer of a pass that measures every
// polygon.
struct NearestSearch final : dtPolyQuery {
    enum class Measure { Straight, Climb };

    const dtNavMeshQuery* query = nullptr;
    const float* source = nullptr;
    Measure measure = Measure::Straight;
    bool exhaustive = false;
    bool columnPass = false;
    float bound = std::numeric_limits<float>::infinity();  // in the measure's units
    float best = std::numeric_limits<float>::infinity();
    dtPolyRef bestRef = 0;
    float bestPoint[3] = {0, 0, 0};
    static constexpr int kKnown = 8;
    dtPolyRef knownRef[kKnown] = {};
    float knownPoint[kKnown][3] = {};
    float knownScore[kKnown] = {};
    int known = 0;

    // The measure as a distance, for comparing with a floor.
    float AsDistance(float score) const {
        return measure == Measure::Straight ? score : std::sqrt(score);
    }

    bool Measured(const dtMeshTile* tile, dtPolyRef ref, float* closest, float& score) const {
        for (int k = 0; k < known; ++k)
            if (knownRef[k] == ref) {
                rcVcopy(closest, knownPoint[k]);
                score = knownScore[k];
                return true;
            }
        bool over = false;
        if (measure == Measure::Straight) {
            if (dtStatusFailed(query->closestPointOnPoly(ref, source, closest, nullptr)))
                return false;
            score = Vector3::Distance(V(closest), V(source));
            return true;
        }
        // As findNearestPoly does, whatever the status.
        query->closestPointOnPoly(ref, source, closest, &over);
        float diff[3];
        rcVsub(diff, source, closest);
        if (over) {
            const float d = std::fabs(diff[1]) - tile->header->walkableClimb;
            score = d > 0.0f ? d * d : 0.0f;
        } else {
            score = diff[0] * diff[0] + diff[1] * diff[1] + diff[2] * diff[2];
        }
        return true;
    }

    void process(const dtMeshTile* tile, dtPoly** polys, dtPolyRef* refs, int count) override {
        for (int i = 0; i < count; ++i) {
            float closest[3];
            float score = 0.0f;
            if (columnPass) {
                if (!Measured(tile, refs[i], closest, score)) continue;
                bound = std::min(bound, score);
                if (known < kKnown) {
                    knownRef[known] = refs[i];
                    rcVcopy(knownPoint[known], closest);
                    knownScore[known] = score;
                    ++known;
                }
                continue;
            }
            if (!exhaustive && !Known(refs[i]) &&
                (bestRef || bound < std::numeric_limits<float>::infinity())) {
                const float limit = AsDistance(std::min(best, bound));
                if (Beyond(BoundsFloor(tile, polys[i], source), limit) ||
                    Beyond(OutlineFloor(tile, polys[i], source), limit))
                    continue;
            }
            if (!Measured(tile, refs[i], closest, score)) continue;
            if (score < best) {
                best = score;
                bestRef = refs[i];
                rcVcopy(bestPoint, closest);
            }
        }
    }

    bool Known(dtPolyRef ref) const {
        for (int k = 0; k < known; ++k)
            if (knownRef[k] == ref) return true;
        return false;
    }

    // Measures, before any pass, a polygon the source lies on (an earlier answer handed back):
    // it lies in any box round the source, so its measure bounds the answer as a column
    // pass's would.
    void Seed(const dtMeshTile* tile, dtPolyRef ref) {
        float closest[3];
        float score = 0.0f;
        if (!Measured(tile, ref, closest, score)) return;
        bound = score;
        knownRef[0] = ref;
        rcVcopy(knownPoint[0], closest);
        knownScore[0] = score;
        known = 1;
        seeded = true;
    }
    bool seeded = false;

    // Runs the passes over the box of the given half extents round the source.
    void Run(const float* extents, const dtQueryFilter& filter) {
        float box[3] = {extents[0], extents[1], extents[2]};
        if (!exhaustive && measure == Measure::Straight) {
            if (seeded) {
                const float reach = AsDistance(bound) * 1.0001f + 1e-4f;
                box[0] = std::min(box[0], reach);
                box[2] = std::min(box[2], reach);
                query->queryPolygons(source, box, &filter, this);
                return;
            }
            columnPass = true;
            const float column[3] = {0.0f, extents[1], 0.0f};
            query->queryPolygons(source, column, &filter, this);
            columnPass = false;
            // Sideways, nothing beyond the bound can win.
            const float reach = AsDistance(bound) * 1.0001f + 1e-4f;
            box[0] = std::min(box[0], reach);
            box[2] = std::min(box[2], reach);
        }
        query->queryPolygons(source, box, &filter, this);
    }
};

// Seeds the search with the polygon remembered for the point, if any; that polygon, or null.
const dtPoly* SeedSearch(const detail::NavData& d, NearestSearch& search, const float* point,
                         int areaMask, const dtQueryFilter& filter, const dtMeshTile** seedTile = nullptr) {
    const dtPolyRef ref = d.SeedFor(point, areaMask);
    if (!ref) return nullptr;
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (dtStatusFailed(d.mesh->getTileAndPolyByRef(ref, &tile, &poly))) return nullptr;
    // The seed must be one the query could list (Detour's filter rule on the polygon's flags).
    if ((poly->flags & filter.getIncludeFlags()) == 0 || (poly->flags & filter.getExcludeFlags()) != 0)
        return nullptr;
    search.Seed(tile, ref);
    if (seedTile) *seedTile = tile;
    return search.seeded ? poly : nullptr;
}

// Under the nearest-polygon rule a point over a polygon and within climbing height of it measures
// 0. A remembered polygon that the point (an earlier answer on it) lies inside, clear of its
// outline, is the only polygon that can: the mesh's polygons meet only along their outlines, and
// one over another stands an agent's height above it, more than a climb and the detail surfaces'
// error away (hence the condition on the settings). So the search could find no other.
constexpr float kClearOfOutline = 1e-3f;
bool ClimbSeedIsTheAnswer(const detail::NavData& d, const NearestSearch& search, const dtMeshTile* tile,
                          const dtPoly* poly, const float* source) {
    return poly && search.known > 0 && search.knownScore[0] == 0.0f &&
           d.climb + 2.0f * d.cellHeight < d.height && Over(tile, poly, source) &&
           EdgeDistance(tile, poly, source) > kClearOfOutline;
}

// A remembered polygon that measures 0 from the source with the source itself as its closest
// point settles a nearest-point query without the search: nothing beats 0, and whichever polygon
// Detour lists first among those at 0 gives a closest point at distance 0, which can differ from
// the source only where a coordinate is so small that its difference squares to nothing (or is a
// zero of the other sign). Coordinates that small are left to the full search.
bool SeedIsTheAnswer(const NearestSearch& search, const float* source) {
    if (search.known == 0 || search.bound != 0.0f) return false;
    constexpr float kTiny = 0x1p-40f;  // its ulp is far above any difference that squares to 0
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(source[i]) >= kTiny) || !SameBits(search.knownPoint[0][i], source[i]))
            return false;
    return true;
}

bool gExhaustive = false;

}  // namespace

void NavWorld::SetExhaustive(bool on) { gExhaustive = on; }
bool NavWorld::Exhaustive() { return gExhaustive; }

bool NavWorld::SamplePosition(Vector3 source, NavMeshHit& hit, float maxDistance,
                              int areaMask) const {
    hit.position = source;
    hit.distance = std::numeric_limits<float>::infinity();
    hit.hit = false;
    if (!data_ || !(maxDistance >= 0.0f)) return false;
    const dtQueryFilter& filter = FilterFor(areaMask);
    const float center[3] = {source.x, source.y, source.z};
    NearestSearch search;
    search.query = data_->query;
    search.source = center;
    search.exhaustive = gExhaustive;
    if (!gExhaustive) SeedSearch(*data_, search, center, areaMask, filter);
    if (search.seeded && SeedIsTheAnswer(search, center)) {
        hit.position = source;
        hit.distance = 0.0f;
        hit.hit = true;
        data_->Remember(center, search.knownRef[0], areaMask);
        ++settledByMemory_;
        return true;
    }
    const float extents[3] = {maxDistance, maxDistance, maxDistance};
    search.Run(extents, filter);
    if (!(search.best <= maxDistance)) return false;
    hit.position = V(search.bestPoint);
    hit.distance = search.best;
    hit.hit = true;
    data_->Remember(search.bestPoint, search.bestRef, areaMask);
    return true;
}

bool NavWorld::NearestPolygon(const float* center, const float* extents, int areaMask,
                              unsigned int& ref, float* point) const {
    const dtQueryFilter& filter = FilterFor(areaMask);
    const dtNavMeshQuery& q = *data_->query;
    ref = 0;
    if (gExhaustive) {
        dtPolyRef r = 0;
        // findNearestPoly succeeds with a zero reference when nothing is near.
        if (dtStatusFailed(q.findNearestPoly(center, extents, &filter, &r, point)) || r == 0)
            return false;
        ref = r;
        return true;
    }
    NearestSearch search;
    search.query = &q;
    search.source = center;
    search.measure = NearestSearch::Measure::Climb;
    const dtMeshTile* seedTile = nullptr;
    const dtPoly* seedPoly = SeedSearch(*data_, search, center, areaMask, filter, &seedTile);
    if (ClimbSeedIsTheAnswer(*data_, search, seedTile, seedPoly, center)) {
        ref = search.knownRef[0];
        rcVcopy(point, search.knownPoint[0]);
        ++settledByMemory_;
        return true;
    }
    search.Run(extents, filter);
    if (!search.bestRef) return false;
    ref = search.bestRef;
    rcVcopy(point, search.bestPoint);
    return true;
}

bool NavWorld::CalculatePath(Vector3 source, Vector3 target, int areaMask,
                             NavMeshPath& path) const {
    path.status = NavMeshPathStatus::PathInvalid;
    path.corners.clear();
    if (!data_) return false;
    dtNavMeshQuery& q = *data_->query;
    const dtQueryFilter& filter = FilterFor(areaMask);
    const float extents[3] = {0.5f, data_->height, 0.5f};
    const float start[3] = {source.x, source.y, source.z};
    const float end[3] = {target.x, target.y, target.z};
    dtPolyRef startRef = 0, endRef = 0;
    float startPt[3], endPt[3];
    if (!NearestPolygon(start, extents, areaMask, startRef, startPt)) return false;
    if (!NearestPolygon(end, extents, areaMask, endRef, endPt)) return false;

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
