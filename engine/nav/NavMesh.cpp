// Loading a navigation mesh into Detour. Tiles are copied into Detour's own allocations, which the
// mesh then owns and frees.
#include "engine/nav/NavMesh.h"

#include "engine/core/Log.h"

#include <DetourAlloc.h>
#include <DetourNavMesh.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <type_traits>
#include <vector>

namespace bm {

// Builds a Detour mesh from a parsed blob and gives read access to its tiles. LoadFile reads
// bytes, Load parses them and Create does the building, each passing errors back as a
// NavMeshLoadError. The counting and visiting methods walk Detour's tile slots, some of which may
// be empty. The assertion keeps NavPolyRef interchangeable with Detour's own reference type, which
// is 64 bits wide in some builds.
static_assert(std::is_same_v<NavPolyRef, dtPolyRef>, "Detour is built with 32-bit polygon references");

NavMesh::NavMesh(dtNavMesh* mesh, uint64_t sourceHash) : mesh_(mesh), sourceHash_(sourceHash) {}

NavMesh::~NavMesh() { dtFreeNavMesh(mesh_); }

NavMeshLoadResult NavMesh::Create(const NavMeshBlob& blob, std::optional<uint64_t> expectedSourceHash) {
    // Compared before anything is allocated; without an expected hash the blob's own is accepted.
    if (expectedSourceHash && *expectedSourceHash != blob.sourceHash) return NavMeshLoadError::HashMismatch;

    dtNavMesh* mesh = dtAllocNavMesh();
    if (mesh == nullptr) return NavMeshLoadError::DetourRejected;
    // Wrapped at once, so each early return below frees the Detour mesh through the destructor.
    // The constructor is private, which rules out make_unique.
    std::unique_ptr<NavMesh> result(new NavMesh(mesh, blob.sourceHash));

    dtNavMeshParams params{};
    std::memcpy(params.orig, blob.origin, sizeof params.orig);
    params.tileWidth = blob.tileWidth;
    params.tileHeight = blob.tileHeight;
    params.maxTiles = blob.maxTiles;
    params.maxPolys = blob.maxPolygons;
    // init sets up the tile slots and must succeed before a tile is added.
    if (dtStatusFailed(mesh->init(&params))) return NavMeshLoadError::DetourRejected;

    for (const NavTileBlob& tile : blob.tiles) {
        const int size = static_cast<int>(tile.data.size());
        // Has to come from dtAlloc, because Detour releases tile data with dtFree.
        auto* data = static_cast<unsigned char*>(dtAlloc(tile.data.size(), DT_ALLOC_PERM));
        if (data == nullptr) return NavMeshLoadError::DetourRejected;
        std::memcpy(data, tile.data.data(), tile.data.size());
        // DT_TILE_FREE_DATA hands the buffer to the mesh, but only when addTile succeeds; after a
        // failure it is still ours and is freed here.
        if (dtStatusFailed(mesh->addTile(data, size, DT_TILE_FREE_DATA, 0, nullptr))) {
            dtFree(data);
            return NavMeshLoadError::DetourRejected;
        }
    }
    return result;
}

NavMeshLoadResult NavMesh::Load(std::span<const uint8_t> bytes, std::optional<uint64_t> expectedSourceHash) {
    auto parsed = NavMeshBlob::Parse(bytes);
    if (const auto* error = std::get_if<NavMeshLoadError>(&parsed)) return *error;
    return Create(std::get<NavMeshBlob>(parsed), expectedSourceHash);
}

NavMeshLoadResult NavMesh::LoadFile(const std::string& path, std::optional<uint64_t> expectedSourceHash) {
    // Binary mode matters: text mode may translate line endings on some platforms and corrupt the
    // data.
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes;
    if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    auto result = !in || in.bad() ? NavMeshLoadResult(NavMeshLoadError::Unreadable) : Load(bytes, expectedSourceHash);
    // Covers errors from reading, parsing and building alike. Create and Load do not log, so their
    // callers must report failures themselves.
    if (const auto* error = std::get_if<NavMeshLoadError>(&result))
        Log::Warning("[Nav] Navigation mesh {0} not loaded: {1}", path, ToString(*error));
    return result;
}

int NavMesh::TileCount() const {
    int count = 0;
    for (int i = 0; i < mesh_->getMaxTiles(); ++i) {
        // The cast selects Detour's public const getTile; the non-const overload is private. A
        // slot without a header holds no tile.
        const dtMeshTile* tile = static_cast<const dtNavMesh*>(mesh_)->getTile(i);
        if (tile != nullptr && tile->header != nullptr) ++count;
    }
    return count;
}

int NavMesh::PolygonCount() const {
    int count = 0;
    for (int i = 0; i < mesh_->getMaxTiles(); ++i) {
        const dtMeshTile* tile = static_cast<const dtNavMesh*>(mesh_)->getTile(i);
        if (tile != nullptr && tile->header != nullptr) count += tile->header->polyCount;
    }
    return count;
}

// One buffer serves all polygons, so the outline is valid only during the call to visit; a visitor
// that wants to keep it must copy the points. Disabled polygons are visited too.
void NavMesh::ForEachPolygon(const std::function<void(const PolygonView&)>& visit) const {
    float3 outline[DT_VERTS_PER_POLYGON];
    for (int i = 0; i < mesh_->getMaxTiles(); ++i) {
        const dtMeshTile* tile = static_cast<const dtNavMesh*>(mesh_)->getTile(i);
        if (tile == nullptr || tile->header == nullptr) continue;
        for (int p = 0; p < tile->header->polyCount; ++p) {
            const dtPoly& poly = tile->polys[p];
            for (int v = 0; v < poly.vertCount; ++v) {
                // Vertices lie as flat x, y, z floats, so vertex 5 starts at float 15.
                const float* at = &tile->verts[poly.verts[v] * 3];
                outline[v] = float3(at[0], at[1], at[2]);
            }
            // Detour's default filter needs a flag in common with the polygon, so flags of 0 can
            // never pass it.
            visit(PolygonView{std::span<const float3>(outline, poly.vertCount),
                              poly.getType() == DT_POLYTYPE_OFFMESH_CONNECTION, poly.flags == 0});
        }
    }
}

}  // namespace bm
