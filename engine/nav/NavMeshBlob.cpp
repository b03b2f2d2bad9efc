// The navigation mesh file layout, little-endian:
//   magic[8] version:u32 sourceHash:u64 payloadChecksum:u64 payloadSize:u64, then the payload:
//   origin:f32[3] tileWidth:f32 tileHeight:f32 maxTiles:i32 maxPolygons:i32 tileCount:u32,
//   and per tile x:i32 y:i32 size:u32 data[size]. Tile data is Detour's own and checked against it.
#include "engine/nav/NavMeshBlob.h"

#include "engine/nav/NavSourceHash.h"

#include <DetourCommon.h>
#include <DetourNavMesh.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

namespace bm {
namespace {

// Turns a NavMeshBlob into file bytes and back. Serialize fills one Writer with the payload first,
// because the header written by a second Writer needs the payload's hash and size. Parse lets
// PeekSourceHash test magic and version, then compares size and checksum, and only then walks the
// payload with a bounded Reader. A matching checksum does not prove sensible values, so the
// counts, floats and each tile's layout are tested as well.
constexpr size_t kHeaderSize = 8 + 4 + 8 + 8 + 8;

class Writer {
public:
    void Bytes(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        out_.insert(out_.end(), p, p + size);
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void U64(uint64_t v) {
        for (int i = 0; i < 8; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void I32(int v) { U32(static_cast<uint32_t>(v)); }
    void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
    std::vector<uint8_t>& Out() { return out_; }

private:
    std::vector<uint8_t> out_;
};

class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    // Neither the typed reads nor a Take guarded by this test moves at_ past the end, so the
    // subtraction cannot wrap. Testing at_ + n against the size could overflow for a huge n.
    bool Has(size_t n) const { return bytes_.size() - at_ >= n; }
    std::optional<uint32_t> U32() {
        if (!Has(4)) return std::nullopt;
        uint32_t v = 0;
        // The byte is widened before the shift, so the result does not depend on the host's byte
        // order: 01 02 00 00 reads as 0x0201, which is 513.
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes_[at_ + i]) << (8 * i);
        at_ += 4;
        return v;
    }
    std::optional<uint64_t> U64() {
        if (!Has(8)) return std::nullopt;
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(bytes_[at_ + i]) << (8 * i);
        at_ += 8;
        return v;
    }
    std::optional<int> I32() {
        const auto v = U32();
        if (!v) return std::nullopt;
        return static_cast<int>(*v);
    }
    std::optional<float> F32() {
        const auto v = U32();
        if (!v) return std::nullopt;
        return std::bit_cast<float>(*v);
    }
    // Does no check of its own: call Has(n) first, as subspan past the end is undefined. The
    // result is a view into the caller's bytes, not a copy.
    std::span<const uint8_t> Take(size_t n) {
        const auto s = bytes_.subspan(at_, n);
        at_ += n;
        return s;
    }
    size_t Remaining() const { return bytes_.size() - at_; }

private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};

// The tile layout Detour assumes when it adds a tile: every section follows from the header's counts,
// so data whose counts do not add up to its size would make Detour read past the buffer.
bool TileLayoutMatches(std::span<const uint8_t> data, int expectX, int expectY, int maxPolygons) {
    if (data.size() < sizeof(dtMeshHeader)) return false;
    dtMeshHeader header;
    // The header is copied out because the span may start at an address not aligned for
    // dtMeshHeader.
    std::memcpy(&header, data.data(), sizeof header);
    if (header.magic != DT_NAVMESH_MAGIC || header.version != DT_NAVMESH_VERSION) return false;
    if (header.x != expectX || header.y != expectY || header.layer != 0) return false;
    const int counts[] = {header.vertCount,      header.polyCount,     header.maxLinkCount, header.detailMeshCount,
                          header.detailVertCount, header.detailTriCount, header.bvNodeCount,  header.offMeshConCount};
    for (const int c : counts) {
        // The upper limit keeps the int products below from overflowing: 2^24 vertices at 12 bytes
        // each make 201326592, which still fits.
        if (c < 0 || c > (1 << 24)) return false;
    }
    // polyCount includes the off-mesh polygons, which start at offMeshBase; a base equal to
    // polyCount means there are none. A polygon index beyond maxPolygons would spill into the tile
    // bits of a reference.
    if (header.polyCount > maxPolygons || header.offMeshBase < 0 || header.offMeshBase > header.polyCount) return false;
    // Each section is rounded up to four bytes on its own before it is added. The sum must match
    // exactly, so trailing bytes are refused as well as missing ones.
    const size_t expected = static_cast<size_t>(dtAlign4(sizeof(dtMeshHeader))) +
                            static_cast<size_t>(dtAlign4(static_cast<int>(sizeof(float)) * 3 * header.vertCount)) +
                            static_cast<size_t>(dtAlign4(static_cast<int>(sizeof(dtPoly)) * header.polyCount)) +
                            static_cast<size_t>(dtAlign4(static_cast<int>(sizeof(dtLink)) * header.maxLinkCount)) +
                            static_cast<size_t>(dtAlign4(static_cast<int>(sizeof(dtPolyDetail)) * header.detailMeshCount)) +
                            static_cast<size_t>(dtAlign4(static_cast<int>(sizeof(float)) * 3 * header.detailVertCount)) +
                            static_cast<size_t>(dtAlign4(4 * header.detailTriCount)) +
                            static_cast<size_t>(dtAlign4(static_cast<int>(sizeof(dtBVNode)) * header.bvNodeCount)) +
                            static_cast<size_t>(dtAlign4(static_cast<int>(sizeof(dtOffMeshConnection)) * header.offMeshConCount));
    return expected == data.size();
}

// Detour allocates maxTiles tiles before it checks that tile and polygon indices leave at least 10
// salt bits of a 32-bit reference; both counts are powers of two when the builder writes them.
bool ReferenceBitsFit(int maxTiles, int maxPolygons) {
    // The sign test has to come first: the lowest int cast to unsigned is 2^31, a single bit that
    // would pass as a power of two.
    if (maxTiles <= 0 || maxPolygons <= 0 || !std::has_single_bit(static_cast<unsigned>(maxTiles)) ||
        !std::has_single_bit(static_cast<unsigned>(maxPolygons)))
        return false;
    // 1024 tiles and 4096 polygons use 10 + 12 = 22 bits and pass; 2048 tiles with the same
    // polygon count need 23 and fail.
    return std::countr_zero(static_cast<unsigned>(maxTiles)) + std::countr_zero(static_cast<unsigned>(maxPolygons)) <= 22;
}

}  // namespace

// The texts are literals, so the returned view stays valid for the whole run. Parse and
// PeekSourceHash themselves return only Truncated, BadMagic, VersionMismatch and Corrupt.
std::string_view ToString(NavMeshLoadError error) {
    switch (error) {
        case NavMeshLoadError::Unreadable: return "unreadable";
        case NavMeshLoadError::Truncated: return "truncated";
        case NavMeshLoadError::BadMagic: return "not a navigation mesh";
        case NavMeshLoadError::VersionMismatch: return "format version mismatch";
        case NavMeshLoadError::HashMismatch: return "stale (source hash mismatch)";
        case NavMeshLoadError::Corrupt: return "corrupt";
        case NavMeshLoadError::DetourRejected: return "rejected by Detour";
    }
    return "unknown";
}

// The write order here is the read order in Parse; change both together and raise kVersion, or
// older files would be misread. Values are written as they stand, and it is Parse that refuses bad
// ones.
std::vector<uint8_t> NavMeshBlob::Serialize() const {
    Writer payload;
    for (const float o : origin) payload.F32(o);
    payload.F32(tileWidth);
    payload.F32(tileHeight);
    payload.I32(maxTiles);
    payload.I32(maxPolygons);
    payload.U32(static_cast<uint32_t>(tiles.size()));
    for (const NavTileBlob& tile : tiles) {
        payload.I32(tile.x);
        payload.I32(tile.y);
        payload.U32(static_cast<uint32_t>(tile.data.size()));
        payload.Bytes(tile.data.data(), tile.data.size());
    }

    Writer file;
    file.Bytes(kMagic, sizeof kMagic);
    file.U32(kVersion);
    file.U64(sourceHash);
    file.U64(NavBytesHash(payload.Out()));
    file.U64(payload.Out().size());
    file.Bytes(payload.Out().data(), payload.Out().size());
    // Out returns a reference to a member, so without the move the whole file would be copied.
    return std::move(file.Out());
}

std::variant<uint64_t, NavMeshLoadError> NavMeshBlob::PeekSourceHash(std::span<const uint8_t> bytes) {
    if (bytes.size() < sizeof kMagic) return NavMeshLoadError::Truncated;
    // The magic is compared before the full header length is required, so a 10-byte file of
    // another kind reports BadMagic and not Truncated.
    if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return NavMeshLoadError::BadMagic;
    if (bytes.size() < kHeaderSize) return NavMeshLoadError::Truncated;
    Reader r(bytes.subspan(sizeof kMagic));
    // The length test above leaves 28 bytes after the magic, so these reads cannot come back
    // empty. The version is tested before anything whose layout depends on it.
    if (*r.U32() != kVersion) return NavMeshLoadError::VersionMismatch;
    return *r.U64();
}

std::variant<NavMeshBlob, NavMeshLoadError> NavMeshBlob::Parse(std::span<const uint8_t> bytes) {
    const auto hash = PeekSourceHash(bytes);
    if (const auto* error = std::get_if<NavMeshLoadError>(&hash)) return *error;
    // Skips magic, version and source hash, 20 bytes in all, which leaves exactly the checksum and
    // the payload size.
    Reader header(bytes.subspan(sizeof kMagic + 4 + 8));
    const uint64_t checksum = *header.U64();
    const uint64_t payloadSize = *header.U64();
    // payloadSize comes from the file and may be huge, so it is compared with what is left and
    // never added to anything. A 100-byte file must state 64.
    if (bytes.size() - kHeaderSize < payloadSize) return NavMeshLoadError::Truncated;
    if (bytes.size() - kHeaderSize > payloadSize) return NavMeshLoadError::Corrupt;
    const auto payload = bytes.subspan(kHeaderSize);
    if (NavBytesHash(payload) != checksum) return NavMeshLoadError::Corrupt;

    NavMeshBlob blob;
    blob.sourceHash = std::get<uint64_t>(hash);
    Reader r(payload);
    // Declarators in one declaration are evaluated left to right, which keeps the reads in file
    // order; as arguments of one call their order would not be fixed.
    const auto o0 = r.F32(), o1 = r.F32(), o2 = r.F32(), tw = r.F32(), th = r.F32();
    const auto maxTiles = r.I32(), maxPolygons = r.I32();
    const auto tileCount = r.U32();
    if (!o0 || !o1 || !o2 || !tw || !th || !maxTiles || !maxPolygons || !tileCount) return NavMeshLoadError::Truncated;
    blob.origin[0] = *o0;
    blob.origin[1] = *o1;
    blob.origin[2] = *o2;
    blob.tileWidth = *tw;
    blob.tileHeight = *th;
    blob.maxTiles = *maxTiles;
    blob.maxPolygons = *maxPolygons;
    // These tests must stand before the reserve below: ReferenceBitsFit holds maxTiles to 2^22 at
    // most, and tileCount may not exceed maxTiles.
    if (!dtVisfinite(blob.origin) || !std::isfinite(blob.tileWidth) || !(blob.tileWidth > 0.0f) ||
        !std::isfinite(blob.tileHeight) || !(blob.tileHeight > 0.0f) || !ReferenceBitsFit(blob.maxTiles, blob.maxPolygons) ||
        *tileCount > static_cast<uint32_t>(blob.maxTiles))
        return NavMeshLoadError::Corrupt;
    blob.tiles.reserve(*tileCount);
    for (uint32_t i = 0; i < *tileCount; ++i) {
        const auto x = r.I32(), y = r.I32();
        const auto size = r.U32();
        // Has is reached only when size was read, and it is the guard that Take relies on.
        if (!x || !y || !size || !r.Has(*size)) return NavMeshLoadError::Truncated;
        const auto data = r.Take(*size);
        // The coordinates in the record must equal those inside Detour's own header, because
        // DisableUnreachable and other lookups by x and y depend on the two agreeing.
        if (!TileLayoutMatches(data, *x, *y, blob.maxPolygons)) return NavMeshLoadError::Corrupt;
        // The tile bytes are copied, so the blob does not depend on the input buffer after Parse
        // returns.
        blob.tiles.push_back({*x, *y, std::vector<uint8_t>(data.begin(), data.end())});
    }
    if (r.Remaining() != 0) return NavMeshLoadError::Corrupt;
    return blob;
}

}  // namespace bm
