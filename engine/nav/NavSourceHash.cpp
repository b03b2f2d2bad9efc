// Hashing of navigation sources. Every field that changes the built mesh goes in, in a fixed order;
// floats by their bit patterns.
#include "engine/nav/NavSourceHash.h"

#include <bit>
#include <string_view>

namespace bm {
namespace {

// Runs bytes through 64-bit FNV-1a and reads the running value at the end. The wider writers all
// break down into single bytes, lowest first, so a machine's byte order has no effect.
// NavSourceHash streams geometry and then settings through one hasher, while NavBytesHash streams
// a plain buffer, and an empty buffer gives the start value unchanged.
class Fnv1a {
public:
    void Byte(uint8_t b) {
        value_ ^= b;
        value_ *= 1099511628211ull;
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) Byte(static_cast<uint8_t>(v >> (8 * i)));
    }
    void U64(uint64_t v) {
        for (int i = 0; i < 8; ++i) Byte(static_cast<uint8_t>(v >> (8 * i)));
    }
    // Bits are compared, not values: 0.0f and -0.0f are equal as floats but hash differently.
    void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
    void I32(int v) { U32(static_cast<uint32_t>(v)); }
    void F3(const float3& v) {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
    void Tag(std::string_view tag) {
        for (const char c : tag) Byte(static_cast<uint8_t>(c));
    }
    uint64_t Value() const { return value_; }

private:
    uint64_t value_ = 14695981039346656037ull;
};

}  // namespace

uint64_t NavSourceHash(const NavGeometry& geometry, const NavBuildSettings& settings) {
    Fnv1a h;
    h.Tag("navsource1");
    // Each list is preceded by its count, so an element cannot move from the end of one list to
    // the start of the next and leave the same byte stream.
    h.U64(geometry.vertices.size());
    for (const float3& v : geometry.vertices) h.F3(v);
    h.U64(geometry.triangles.size());
    for (const auto& t : geometry.triangles) {
        h.U32(t[0]);
        h.U32(t[1]);
        h.U32(t[2]);
    }
    h.U64(geometry.walkable.size());
    // Reduced to 0 or 1, so flags of 1 and 255 hash alike.
    for (const uint8_t w : geometry.walkable) h.Byte(w != 0 ? 1 : 0);
    h.U64(geometry.offMeshLinks.size());
    for (const NavOffMeshLink& link : geometry.offMeshLinks) {
        h.F3(link.start);
        h.F3(link.end);
        h.F32(link.radius);
        h.Byte(link.bidirectional ? 1 : 0);
    }
    h.U64(geometry.seeds.size());
    for (const float3& seed : geometry.seeds) h.F3(seed);
    h.Tag("settings");
    // Adding, dropping or reordering a field here changes the hash of unchanged sources, and
    // meshes already saved then read as stale.
    h.F32(settings.agentRadius);
    h.F32(settings.agentHeight);
    h.F32(settings.agentMaxClimb);
    h.F32(settings.agentMaxSlopeDegrees);
    h.F32(settings.cellSize);
    h.F32(settings.cellHeight);
    h.I32(settings.tileSizeCells);
    h.I32(settings.regionMinSize);
    h.I32(settings.regionMergeSize);
    h.F32(settings.edgeMaxLength);
    h.F32(settings.edgeMaxError);
    h.I32(settings.maxVertsPerPolygon);
    h.F32(settings.detailSampleDistance);
    h.F32(settings.detailSampleMaxError);
    return h.Value();
}

uint64_t NavBytesHash(std::span<const uint8_t> bytes) {
    Fnv1a h;
    for (const uint8_t b : bytes) h.Byte(b);
    return h.Value();
}

}  // namespace bm
