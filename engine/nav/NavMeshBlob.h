// A built navigation mesh as it is stored: the tiled mesh's parameters and every tile's Detour data,
// with the source hash it was built from. Serialize and Parse give the versioned file layout.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

namespace bm {

enum class NavMeshLoadError {
    Unreadable,       // the file could not be opened or read
    Truncated,        // shorter than its header or its stated sizes
    BadMagic,         // not a navigation mesh file
    VersionMismatch,  // written by another format version: rebuild it
    HashMismatch,     // built from other geometry or settings: stale, rebuild it
    Corrupt,          // checksum or tile layout wrong
    DetourRejected,   // Detour would not take the mesh or a tile
};

std::string_view ToString(NavMeshLoadError error);

struct NavTileBlob {
    int x = 0;
    int y = 0;
    std::vector<uint8_t> data;  // Detour tile data, exactly as dtCreateNavMeshData made it
};

struct NavMeshBlob {
    static constexpr char kMagic[8] = {'B', 'M', 'N', 'A', 'V', 'M', 'S', 'H'};
    static constexpr uint32_t kVersion = 1;

    uint64_t sourceHash = 0;
    float origin[3] = {0.0f, 0.0f, 0.0f};
    float tileWidth = 0.0f;
    float tileHeight = 0.0f;
    int maxTiles = 0;
    int maxPolygons = 0;  // per tile
    std::vector<NavTileBlob> tiles;

    std::vector<uint8_t> Serialize() const;
    // Checks the header, version, checksum and every tile's layout; the hash check is the caller's.
    static std::variant<NavMeshBlob, NavMeshLoadError> Parse(std::span<const uint8_t> bytes);
    // Reads only the header's source hash (for the stale check without loading the tiles).
    static std::variant<uint64_t, NavMeshLoadError> PeekSourceHash(std::span<const uint8_t> bytes);
};

}  // namespace bm
