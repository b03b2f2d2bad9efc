// A loaded navigation mesh: Detour's tiled mesh, shared read-only by every query. Loading checks
// the file's version, layout and, when asked, that it was built from the geometry in hand.
#pragma once

#include "engine/math/Math.h"
#include "engine/nav/NavMeshBlob.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

class dtNavMesh;

namespace bm {

using NavPolyRef = uint32_t;

class NavMesh;
using NavMeshLoadResult = std::variant<std::unique_ptr<NavMesh>, NavMeshLoadError>;

class NavMesh {
public:
    ~NavMesh();
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    // expectedSourceHash: the hash of the geometry and settings in hand; a mesh built from others
    // is refused as stale. Without it any well-formed mesh loads.
    static NavMeshLoadResult Create(const NavMeshBlob& blob, std::optional<uint64_t> expectedSourceHash = {});
    static NavMeshLoadResult Load(std::span<const uint8_t> bytes, std::optional<uint64_t> expectedSourceHash = {});
    static NavMeshLoadResult LoadFile(const std::string& path, std::optional<uint64_t> expectedSourceHash = {});

    uint64_t SourceHash() const { return sourceHash_; }
    int TileCount() const;
    int PolygonCount() const;  // ground polygons and off-mesh links together

    struct PolygonView {
        std::span<const float3> outline;  // world space; an off-mesh link's two ends
        bool offMeshLink = false;
        bool disabled = false;  // unreachable from the build's seeds: no query finds it
    };
    // Every polygon in tile order.
    void ForEachPolygon(const std::function<void(const PolygonView&)>& visit) const;

    const dtNavMesh& Detour() const { return *mesh_; }

private:
    NavMesh(dtNavMesh* mesh, uint64_t sourceHash);

    dtNavMesh* mesh_;
    uint64_t sourceHash_;
};

}  // namespace bm
