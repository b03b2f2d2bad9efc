// The Recast pipeline per tile: rasterise the triangles touching the tile (with a border so tiles
// meet cleanly), filter what a capsule cannot stand in, erode by the radius, build regions,
// contours, polygons and the detail mesh, and hand them to Detour with the tile's off-mesh links.
#include "engine/nav/NavMeshBuilder.h"

#include "engine/core/Log.h"
#include "engine/nav/NavSourceHash.h"

#include <DetourAlloc.h>
#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <unordered_set>
#include <memory>
#include <string>
#include <vector>

namespace bm {
namespace {

// Turns triangle geometry into a NavMeshBlob, one tile at a time. Build checks its input and the
// tile count, then the TileBuilder constructor converts the agent's sizes to cells, marks which
// triangles can be walked on and sorts them into a bucket per tile. BuildTile runs the Recast
// stages on one bucket, and CreateTileData packs the result with the off-mesh links. When there
// are seeds, DisableUnreachable finally joins all tiles in a temporary mesh and clears the flags
// of polygons no seed reaches. A failing stage is logged and ends the whole build without a mesh.
constexpr unsigned short kWalkFlag = 1;   // every polygon; Detour's default filter passes only flagged ones
constexpr unsigned char kGroundArea = 0;  // the single area kind; default costs treat all alike
// Detour's 32-bit references split into tile, polygon and at least 10 salt bits.
constexpr unsigned kReferenceBits = 22;

class RecastLog final : public rcContext {
public:
    // True switches logging on in the base class; otherwise doLog would not be called.
    RecastLog() : rcContext(true) {}

protected:
    void doLog(const rcLogCategory category, const char* message, const int length) override {
        // Only errors are passed on; warnings and progress messages are dropped.
        if (category == RC_LOG_ERROR) Log::Error("[Nav] Recast: {0}", std::string(message, static_cast<size_t>(length)));
    }
};

// One overload per Recast type lets a single deleter serve every RecastPtr. Each early return in
// BuildTile then frees its intermediate results through Recast's own free functions, which match
// its allocator.
struct RecastDeleter {
    void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
    void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
    void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
    void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
    void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};
template <typename T>
using RecastPtr = std::unique_ptr<T, RecastDeleter>;

// Gives the bits needed to number v things: 5 gives 3, 8 gives 3, and 0 or 1 gives 0. A v above
// 2^31 would shift too far, but Build's tile limit keeps it far below.
unsigned Log2Ceil(unsigned v) {
    unsigned bits = 0;
    while ((1u << bits) < v) ++bits;
    return bits;
}

struct Bounds {
    float3 min{};
    float3 max{};
};

// Only vertices used by a triangle count, so stray ones do not stretch the tile grid. At least one
// triangle is required, since the first is read before the loop.
Bounds GeometryBounds(const NavGeometry& geometry) {
    Bounds b{geometry.vertices[geometry.triangles[0][0]], geometry.vertices[geometry.triangles[0][0]]};
    for (const auto& t : geometry.triangles) {
        for (const uint32_t i : t) {
            b.min = glm::min(b.min, geometry.vertices[i]);
            b.max = glm::max(b.max, geometry.vertices[i]);
        }
    }
    return b;
}

class TileBuilder {
public:
    TileBuilder(const NavGeometry& geometry, const NavBuildSettings& settings, const Bounds& bounds)
        : geometry_(geometry), settings_(settings), bounds_(bounds) {
        const float cs = settings.cellSize;
        const float ch = settings.cellHeight;
        // Height and radius round up and climb rounds down, so the agent is not taken as smaller
        // or more able than asked. With cells 0.2 high, a height of 1.9 is 9.5 and becomes 10,
        // while a climb of 0.5 is 2.5 and becomes 2. The 1e-4 absorbs float error, so a quotient
        // of 1.99999 still counts as 2 climb cells.
        walkableHeight_ = static_cast<int>(std::ceil(settings.agentHeight / ch));
        walkableClimb_ = static_cast<int>(std::floor(settings.agentMaxClimb / ch + 1e-4f));
        walkableRadius_ = static_cast<int>(std::ceil(settings.agentRadius / cs - 1e-4f));
        // Erosion works inwards from the heightfield's edge by the radius, so the border must be
        // at least that wide to keep it out of the tile proper; three more cells are padding. A
        // radius of 2 gives a border of 5.
        borderSize_ = walkableRadius_ + 3;
        tileWorld_ = static_cast<float>(settings.tileSizeCells) * cs;
        // Geometry with no extent along an axis would give zero tiles, hence the minimum of one.
        // With tiles 19.2 wide, 50 units give 2.6 and so 3 tiles.
        tilesX_ = std::max(1, static_cast<int>(std::ceil((bounds.max.x - bounds.min.x) / tileWorld_)));
        tilesZ_ = std::max(1, static_cast<int>(std::ceil((bounds.max.z - bounds.min.z) / tileWorld_)));
        ComputeAreas();
        // Must come after the sizes above, as it uses borderSize_, tileWorld_ and both tile
        // counts.
        BucketTriangles();
    }

    int TilesX() const { return tilesX_; }
    int TilesZ() const { return tilesZ_; }
    float TileWorld() const { return tileWorld_; }

    // Empty data: the tile holds no walkable surface. False: the build failed (logged).
    bool BuildTile(int tx, int tz, int maxPolygons, std::vector<uint8_t>& out) {
        // Build passes the same vector for each tile; without the clear, an empty tile would be
        // stored with its predecessor's data.
        out.clear();
        // Buckets are stored row by row along x: with 3 tiles in x, tile (1, 2) is bucket 2 * 3 +
        // 1 = 7.
        const std::vector<uint32_t>& tris = buckets_[static_cast<size_t>(tz * tilesX_ + tx)];
        if (tris.empty()) return true;

        const float cs = settings_.cellSize;
        rcConfig cfg{};
        cfg.cs = cs;
        cfg.ch = settings_.cellHeight;
        cfg.walkableSlopeAngle = settings_.agentMaxSlopeDegrees;
        cfg.walkableHeight = walkableHeight_;
        cfg.walkableClimb = walkableClimb_;
        cfg.walkableRadius = walkableRadius_;
        // Recast wants this length in cells, so 12.1 units with 0.3 cells become 40.
        cfg.maxEdgeLen = static_cast<int>(settings_.edgeMaxLength / cs);
        cfg.maxSimplificationError = settings_.edgeMaxError;
        // The settings give the side of a square, while Recast takes an area in cells: a size of 8
        // becomes 64.
        cfg.minRegionArea = settings_.regionMinSize * settings_.regionMinSize;
        cfg.mergeRegionArea = settings_.regionMergeSize * settings_.regionMergeSize;
        cfg.maxVertsPerPoly = settings_.maxVertsPerPolygon;
        cfg.tileSize = settings_.tileSizeCells;
        cfg.borderSize = borderSize_;
        // The border lies on both sides: 64 tile cells with a border of 5 make a field 74 cells
        // wide.
        cfg.width = cfg.tileSize + cfg.borderSize * 2;
        cfg.height = cfg.width;
        // A distance of zero turns off Recast's extra height samples; other values are scaled from
        // cells to world units.
        cfg.detailSampleDist = settings_.detailSampleDistance < 0.9f ? 0.0f : cs * settings_.detailSampleDistance;
        cfg.detailSampleMaxError = settings_.cellHeight * settings_.detailSampleMaxError;
        const float3 tileMin = TileMin(tx, tz);
        // With 0.3 cells, a border of 5 and tiles 19.2 wide, tile 1 covers 17.7 to 39.9 from the
        // origin, which is the 74 cells of cfg.width.
        cfg.bmin[0] = tileMin.x - static_cast<float>(cfg.borderSize) * cs;
        // Every tile uses the vertical range of the whole geometry, so heights are quantised from
        // the same base and agree where tiles meet.
        cfg.bmin[1] = bounds_.min.y;
        cfg.bmin[2] = tileMin.z - static_cast<float>(cfg.borderSize) * cs;
        cfg.bmax[0] = tileMin.x + tileWorld_ + static_cast<float>(cfg.borderSize) * cs;
        cfg.bmax[1] = bounds_.max.y;
        cfg.bmax[2] = tileMin.z + tileWorld_ + static_cast<float>(cfg.borderSize) * cs;

        RecastPtr<rcHeightfield> solid(rcAllocHeightfield());
        if (!solid || !rcCreateHeightfield(&log_, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
            return Fail(tx, tz, "heightfield");
        for (const uint32_t t : tris) {
            const auto& tri = geometry_.triangles[t];
            // Triangles that cannot be walked on are rasterised too, because they still block
            // headroom and form obstacles. Each vertex is passed as a pointer to its x, so float3
            // must hold three adjacent floats.
            if (!rcRasterizeTriangle(&log_, &geometry_.vertices[tri[0]].x, &geometry_.vertices[tri[1]].x,
                                     &geometry_.vertices[tri[2]].x, areas_[t], *solid, cfg.walkableClimb))
                return Fail(tx, tz, "rasterisation");
        }
        // This filter can make spans walkable again, such as kerbs and steps within the climb
        // height, so it has to run before the two that take walkability away. Run after the ledge
        // filter, it would undo part of that work.
        rcFilterLowHangingWalkableObstacles(&log_, cfg.walkableClimb, *solid);
        rcFilterLedgeSpans(&log_, cfg.walkableHeight, cfg.walkableClimb, *solid);
        rcFilterWalkableLowHeightSpans(&log_, cfg.walkableHeight, *solid);

        RecastPtr<rcCompactHeightfield> chf(rcAllocCompactHeightfield());
        if (!chf || !rcBuildCompactHeightfield(&log_, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
            return Fail(tx, tz, "compact heightfield");
        // The compact field holds all that the later stages need, so the solid one is freed early
        // to lower peak memory.
        solid.reset();
        // Erosion changes which cells are walkable, so it must precede the distance field, and the
        // distance field must precede the regions that are grown from it.
        if (!rcErodeWalkableArea(&log_, cfg.walkableRadius, *chf)) return Fail(tx, tz, "erosion");
        if (!rcBuildDistanceField(&log_, *chf)) return Fail(tx, tz, "distance field");
        // Passing the border size makes Recast mark the border cells as such, which keeps them out
        // of the contours and so out of the finished tile.
        if (!rcBuildRegions(&log_, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea))
            return Fail(tx, tz, "regions");

        RecastPtr<rcContourSet> contours(rcAllocContourSet());
        if (!contours || !rcBuildContours(&log_, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours))
            return Fail(tx, tz, "contours");
        // Triangles were present but nothing walkable survived the filters. That is an empty tile
        // and not a failure, so out stays empty and Build skips it.
        if (contours->nconts == 0) return true;
        RecastPtr<rcPolyMesh> polys(rcAllocPolyMesh());
        if (!polys || !rcBuildPolyMesh(&log_, *contours, cfg.maxVertsPerPoly, *polys)) return Fail(tx, tz, "polygons");
        RecastPtr<rcPolyMeshDetail> detail(rcAllocPolyMeshDetail());
        // The detail mesh takes its heights from the compact field, which is why chf lives this
        // long.
        if (!detail || !rcBuildPolyMeshDetail(&log_, *polys, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *detail))
            return Fail(tx, tz, "detail mesh");
        // dtCreateNavMeshData refuses a tile without polygons, which would turn an empty tile into
        // a failed build.
        if (polys->npolys == 0) return true;
        // Detour's tile format indexes vertices with 16 bits.
        if (polys->nverts >= 0xffff) return Fail(tx, tz, "vertex count (make tiles smaller)");

        // Recast leaves the flags for the caller to fill. If they stayed 0, the default filter
        // would skip every polygon, and DisableUnreachable could place no seed.
        for (int i = 0; i < polys->npolys; ++i) {
            polys->flags[i] = kWalkFlag;
            polys->areas[i] = kGroundArea;
        }
        return CreateTileData(tx, tz, cfg, *polys, *detail, maxPolygons, out);
    }

private:
    // The tile's own corner, without the border; BuildTile grows it and CreateTileData uses it as
    // it is.
    float3 TileMin(int tx, int tz) const {
        return float3(bounds_.min.x + static_cast<float>(tx) * tileWorld_, bounds_.min.y,
                      bounds_.min.z + static_cast<float>(tz) * tileWorld_);
    }

    // Same test as Recast's slope marking, plus the geometry's own flag.
    void ComputeAreas() {
        // The y part of a unit normal is the cosine of the slope, so a limit of 45 degrees demands
        // more than about 0.707. Steeper triangles have a smaller y.
        const float minNormalY = std::cos(settings_.agentMaxSlopeDegrees * math::TORADIANS);
        areas_.resize(geometry_.triangles.size());
        for (size_t i = 0; i < geometry_.triangles.size(); ++i) {
            const auto& t = geometry_.triangles[i];
            const float3 a = geometry_.vertices[t[0]];
            const float3 n = glm::cross(geometry_.vertices[t[1]] - a, geometry_.vertices[t[2]] - a);
            const float length = glm::length(n);
            // The length test comes first so a triangle without area is not divided by zero.
            // Winding matters: a triangle facing down has a negative y and does not count as
            // floor.
            const bool flat = length > 0.0f && n.y / length > minNormalY;
            areas_[i] = geometry_.walkable[i] != 0 && flat ? RC_WALKABLE_AREA : RC_NULL_AREA;
        }
    }

    // Each triangle goes to every tile its box (grown by the tile border) overlaps.
    void BucketTriangles() {
        buckets_.resize(static_cast<size_t>(tilesX_ * tilesZ_));
        const float border = static_cast<float>(borderSize_) * settings_.cellSize;
        const auto tileIndex = [&](float v, float origin, int count) {
            // The clamp keeps edge cases inside the grid: with 3 tiles of 19.2, a point at 57.6
            // gives index 3 and becomes 2, and one at -1.5 gives -1 and becomes 0.
            return std::clamp(static_cast<int>(std::floor((v - origin) / tileWorld_)), 0, count - 1);
        };
        for (size_t i = 0; i < geometry_.triangles.size(); ++i) {
            const auto& t = geometry_.triangles[i];
            float3 lo = geometry_.vertices[t[0]];
            float3 hi = lo;
            for (int k = 1; k < 3; ++k) {
                lo = glm::min(lo, geometry_.vertices[t[k]]);
                hi = glm::max(hi, geometry_.vertices[t[k]]);
            }
            // The border is added because a tile also rasterises what lies just outside it. With a
            // border of 1.5 and tiles 19.2 wide, a triangle from 18 to 19 reaches from 16.5 to
            // 20.5 and lands in tiles 0 and 1.
            const int x0 = tileIndex(lo.x - border, bounds_.min.x, tilesX_);
            const int x1 = tileIndex(hi.x + border, bounds_.min.x, tilesX_);
            const int z0 = tileIndex(lo.z - border, bounds_.min.z, tilesZ_);
            const int z1 = tileIndex(hi.z + border, bounds_.min.z, tilesZ_);
            for (int z = z0; z <= z1; ++z)
                for (int x = x0; x <= x1; ++x) buckets_[static_cast<size_t>(z * tilesX_ + x)].push_back(static_cast<uint32_t>(i));
        }
    }

    bool CreateTileData(int tx, int tz, const rcConfig& cfg, const rcPolyMesh& polys, const rcPolyMeshDetail& detail,
                        int maxPolygons, std::vector<uint8_t>& out) {
        // Links starting in this tile; Detour joins their far ends when the other tile is added.
        const float3 tileMin = TileMin(tx, tz);
        // These arrays run in parallel: Detour reads entry n of each for link n, and six floats
        // per link from linkVerts. Add to all of them or to none.
        std::vector<float> linkVerts;
        std::vector<float> linkRadii;
        std::vector<unsigned short> linkFlags;
        std::vector<unsigned char> linkAreas;
        std::vector<unsigned char> linkDirections;
        std::vector<unsigned int> linkIds;
        for (size_t i = 0; i < geometry_.offMeshLinks.size(); ++i) {
            const NavOffMeshLink& link = geometry_.offMeshLinks[i];
            // The same clamped index as in BucketTriangles but without the border, so each link is
            // given to exactly one tile, even when it starts outside the bounds.
            const int lx = std::clamp(static_cast<int>(std::floor((link.start.x - bounds_.min.x) / tileWorld_)), 0, tilesX_ - 1);
            const int lz = std::clamp(static_cast<int>(std::floor((link.start.z - bounds_.min.z) / tileWorld_)), 0, tilesZ_ - 1);
            if (lx != tx || lz != tz) continue;
            linkVerts.insert(linkVerts.end(), {link.start.x, link.start.y, link.start.z, link.end.x, link.end.y, link.end.z});
            linkRadii.push_back(link.radius);
            linkFlags.push_back(kWalkFlag);
            linkAreas.push_back(kGroundArea);
            linkDirections.push_back(link.bidirectional ? DT_OFFMESH_CON_BIDIR : 0);
            // The id is the link's index in geometry.offMeshLinks, so a connection in the mesh can
            // be traced back to its source.
            linkIds.push_back(static_cast<unsigned int>(i));
        }

        dtNavMeshCreateParams params{};
        params.verts = polys.verts;
        params.vertCount = polys.nverts;
        params.polys = polys.polys;
        params.polyAreas = polys.areas;
        params.polyFlags = polys.flags;
        params.polyCount = polys.npolys;
        params.nvp = polys.nvp;
        params.detailMeshes = detail.meshes;
        params.detailVerts = detail.verts;
        params.detailVertsCount = detail.nverts;
        params.detailTris = detail.tris;
        params.detailTriCount = detail.ntris;
        params.offMeshConVerts = linkVerts.data();
        params.offMeshConRad = linkRadii.data();
        params.offMeshConFlags = linkFlags.data();
        params.offMeshConAreas = linkAreas.data();
        params.offMeshConDir = linkDirections.data();
        params.offMeshConUserID = linkIds.data();
        // Counted from the radii, which hold one entry per link. When it is 0, Detour does not
        // read the link arrays, whose pointers may then be null.
        params.offMeshConCount = static_cast<int>(linkRadii.size());
        // These three are in world units, unlike the cell counts of the same names in cfg.
        params.walkableHeight = settings_.agentHeight;
        params.walkableRadius = settings_.agentRadius;
        params.walkableClimb = settings_.agentMaxClimb;
        params.tileX = tx;
        // Detour's tile grid lies in the ground plane, so its y index is the z index here.
        params.tileY = tz;
        params.tileLayer = 0;
        rcVcopy(params.bmin, polys.bmin);
        rcVcopy(params.bmax, polys.bmax);
        // In x and z the bounds come from the tile grid, as the polygon mesh's own had the border
        // added and taken off again in floating point. The y range stays that of the mesh.
        params.bmin[0] = tileMin.x;
        params.bmin[2] = tileMin.z;
        params.bmax[0] = tileMin.x + tileWorld_;
        params.bmax[2] = tileMin.z + tileWorld_;
        params.cs = cfg.cs;
        params.ch = cfg.ch;
        params.buildBvTree = true;

        unsigned char* data = nullptr;
        int size = 0;
        if (!dtCreateNavMeshData(&params, &data, &size)) return Fail(tx, tz, "Detour tile data");
        const dtMeshHeader* header = reinterpret_cast<const dtMeshHeader*>(data);
        // Can only be tested after creation, since Detour adds a polygon for each off-mesh link it
        // stores to those of polys. TileLayoutMatches holds tiles to the same limit on loading.
        if (header->polyCount > maxPolygons) {
            dtFree(data);
            return Fail(tx, tz, "polygon count (make tiles smaller)");
        }
        // The buffer belongs to Detour's allocator, so it is copied into the vector and released
        // with dtFree on both paths.
        out.assign(data, data + size);
        dtFree(data);
        return true;
    }

    // Always returns false, so a stage can log and leave in one statement.
    bool Fail(int tx, int tz, const char* stage) {
        Log::Error("[Nav] Tile ({0}, {1}) failed at {2}", tx, tz, stage);
        return false;
    }

    // Geometry and settings are held by reference and must outlive the builder; areas_ and
    // buckets_ store triangle data by index into this geometry.
    const NavGeometry& geometry_;
    const NavBuildSettings& settings_;
    const Bounds bounds_;
    RecastLog log_;
    int walkableHeight_ = 0;
    int walkableClimb_ = 0;
    int walkableRadius_ = 0;
    int borderSize_ = 0;
    float tileWorld_ = 0.0f;
    int tilesX_ = 1;
    int tilesZ_ = 1;
    std::vector<unsigned char> areas_;
    std::vector<std::vector<uint32_t>> buckets_;
};

// Disables (flags 0, which the default filter skips) every polygon no seed reaches over the
// mesh's links. The flood runs on a mesh made from copies, because Detour writes its links into
// tile data; the flags go into the blob's pristine tiles.
bool DisableUnreachable(NavMeshBlob& blob, const std::vector<float3>& seeds) {
    dtNavMesh* mesh = dtAllocNavMesh();
    const std::unique_ptr<dtNavMesh, void (*)(dtNavMesh*)> owner(mesh, dtFreeNavMesh);
    dtNavMeshParams params{};
    rcVcopy(params.orig, blob.origin);
    params.tileWidth = blob.tileWidth;
    params.tileHeight = blob.tileHeight;
    params.maxTiles = blob.maxTiles;
    params.maxPolys = blob.maxPolygons;
    if (mesh == nullptr || dtStatusFailed(mesh->init(&params))) return false;
    for (const NavTileBlob& tile : blob.tiles) {
        // DT_TILE_FREE_DATA lets the mesh free this copy with dtFree, so it must come from
        // dtAlloc. If addTile fails, the mesh has not taken it over and it is freed here.
        auto* copy = static_cast<unsigned char*>(dtAlloc(tile.data.size(), DT_ALLOC_PERM));
        if (copy == nullptr) return false;
        std::memcpy(copy, tile.data.data(), tile.data.size());
        if (dtStatusFailed(mesh->addTile(copy, static_cast<int>(tile.data.size()), DT_TILE_FREE_DATA, 0, nullptr))) {
            dtFree(copy);
            return false;
        }
    }
    // Declared after owner and so destroyed before it, because the query keeps a pointer to the
    // mesh. Only findNearestPoly runs on it, so a small node pool is enough.
    const std::unique_ptr<dtNavMeshQuery, void (*)(dtNavMeshQuery*)> query(dtAllocNavMeshQuery(), dtFreeNavMeshQuery);
    if (!query || dtStatusFailed(query->init(mesh, 64))) return false;

    std::unordered_set<dtPolyRef> reached;
    std::vector<dtPolyRef> open;
    const dtQueryFilter filter;
    // Half sizes: a seed finds polygons within 1 unit in x and z and 2 units up or down.
    const float box[3] = {1.0f, 2.0f, 1.0f};
    for (const float3& seed : seeds) {
        dtPolyRef start = 0;
        // Finding nothing counts as success with a reference of 0, so both are tested. A missed
        // seed is only a warning; if none lands, reached stays empty and every polygon is
        // disabled.
        if (dtStatusFailed(query->findNearestPoly(&seed.x, box, &filter, &start, nullptr)) || start == 0) {
            Log::Warning("[Nav] Seed ({0}, {1}, {2}) is on no mesh", seed.x, seed.y, seed.z);
            continue;
        }
        // A seed on ground already flooded adds nothing, so overlapping seeds cost only the
        // lookup.
        if (reached.insert(start).second) open.push_back(start);
        while (!open.empty()) {
            const dtPolyRef ref = open.back();
            open.pop_back();
            const dtMeshTile* tile = nullptr;
            const dtPoly* poly = nullptr;
            // The unchecked lookup is acceptable because each reference came from this same mesh,
            // which does not change during the flood.
            mesh->getTileAndPolyByRefUnsafe(ref, &tile, &poly);
            for (unsigned int link = poly->firstLink; link != DT_NULL_LINK; link = tile->links[link].next) {
                const dtPolyRef next = tile->links[link].ref;
                // Polygons are marked when pushed, not when popped, so each is pushed once and
                // loops in the mesh end. The links also cross tile borders and off-mesh
                // connections; a one-way connection is followed from start to end only.
                if (next != 0 && reached.insert(next).second) open.push_back(next);
            }
        }
    }

    const dtNavMesh* view = mesh;
    for (NavTileBlob& tileBlob : blob.tiles) {
        const dtMeshTile* tile = view->getTileAt(tileBlob.x, tileBlob.y, 0);
        if (tile == nullptr) return false;
        const dtPolyRef base = view->getPolyRefBase(tile);
        // Polygons follow the header and the vertices, each rounded up to four bytes, in the
        // section order that TileLayoutMatches sums up.
        const size_t polysAt = static_cast<size_t>(dtAlign4(sizeof(dtMeshHeader))) +
                               static_cast<size_t>(dtAlign4(static_cast<int>(sizeof(float)) * 3 * tile->header->vertCount));
        for (int p = 0; p < tile->header->polyCount; ++p) {
            // The polygon index fills the lowest bits of a reference, so OR-ing it into the tile's
            // base gives the same value the flood stored.
            if (reached.count(base | static_cast<dtPolyRef>(p)) != 0) continue;
            const unsigned short none = 0;
            // Overwrites just the flags field inside the raw bytes. The tile keeps its size and
            // counts, so it still passes TileLayoutMatches when loaded.
            std::memcpy(tileBlob.data.data() + polysAt + static_cast<size_t>(p) * sizeof(dtPoly) + offsetof(dtPoly, flags),
                        &none, sizeof none);
        }
    }
    return true;
}

}  // namespace

std::optional<NavMeshBlob> NavMeshBuilder::Build(const NavGeometry& geometry, const NavBuildSettings& settings) {
    if (const std::string problem = geometry.Validate(); !problem.empty()) {
        Log::Error("[Nav] Geometry not built: {0}", problem);
        return std::nullopt;
    }
    if (const std::string problem = settings.Validate(); !problem.empty()) {
        Log::Error("[Nav] Settings not usable: {0}", problem);
        return std::nullopt;
    }

    const Bounds bounds = GeometryBounds(geometry);
    // At least 256 polygons per tile; the rest of the reference bits address tiles.
    const double tileWorld = static_cast<double>(settings.tileSizeCells) * settings.cellSize;
    // Done in double and before TileBuilder exists, because its constructor casts the counts to
    // int and allocates a bucket per tile.
    const double tilesX = std::ceil((bounds.max.x - bounds.min.x) / tileWorld);
    const double tilesZ = std::ceil((bounds.max.z - bounds.min.z) / tileWorld);
    // 22 - 8 leaves 14 bits, or 16384 tiles: 128 x 128 just fits, and 128 x 129 is refused.
    if (std::max(1.0, tilesX) * std::max(1.0, tilesZ) > static_cast<double>(1u << (kReferenceBits - 8))) {
        Log::Error("[Nav] Geometry spans {0} x {1} tiles, more than a mesh can address; use larger tiles", tilesX, tilesZ);
        return std::nullopt;
    }
    TileBuilder tiles(geometry, settings, bounds);
    const unsigned tileBits = Log2Ceil(static_cast<unsigned>(tiles.TilesX() * tiles.TilesZ()));

    NavMeshBlob blob;
    // NavMeshFile::Check computes the same hash from geometry and settings to tell whether a
    // stored mesh is stale.
    blob.sourceHash = NavSourceHash(geometry, settings);
    blob.origin[0] = bounds.min.x;
    blob.origin[1] = bounds.min.y;
    blob.origin[2] = bounds.min.z;
    blob.tileWidth = tiles.TileWorld();
    blob.tileHeight = tiles.TileWorld();
    // Both counts are powers of two whose bits add up to 22, as ReferenceBitsFit demands on
    // loading. 5 x 3 tiles need 4 bits, giving 16 tiles and 2^18 = 262144 polygons each.
    blob.maxTiles = 1 << tileBits;
    blob.maxPolygons = 1 << (kReferenceBits - tileBits);

    std::vector<uint8_t> data;
    for (int tz = 0; tz < tiles.TilesZ(); ++tz) {
        for (int tx = 0; tx < tiles.TilesX(); ++tx) {
            if (!tiles.BuildTile(tx, tz, blob.maxPolygons, data)) return std::nullopt;
            // Empty tiles are left out, so the blob may hold fewer tiles than the grid has cells.
            // The data is copied, as the vector is used again for the next tile.
            if (!data.empty()) blob.tiles.push_back({tx, tz, data});
        }
    }
    if (blob.tiles.empty()) {
        Log::Error("[Nav] Geometry has no walkable surface for the agent");
        return std::nullopt;
    }
    // Has to wait for all tiles, since a path from a seed may cross any of them. Without seeds
    // every polygon keeps its walk flag.
    if (!geometry.seeds.empty() && !DisableUnreachable(blob, geometry.seeds)) {
        Log::Error("[Nav] The built tiles could not be joined to find unreachable parts");
        return std::nullopt;
    }
    return blob;
}

}  // namespace bm
