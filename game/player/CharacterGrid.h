// A uniform grid of character positions over the ground plane, rebuilt from a list each update, so
// range and nearest searches look at nearby cells instead of every character. Answers are exactly
// those of a scan over the list in its order: entries carry their list index, and ties go to it.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/math/Math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace game {

class CharacterGrid {
public:
    struct Entry {
        bm::Entity Entity;
        bm::float3 Position;
        int Index = 0;  // in the list the grid was built from
    };

    explicit CharacterGrid(float cellSize = kDefaultCellSize);

    // Replaces the contents; positions[i] belongs to entities[i].
    void Build(std::span<const bm::Entity> entities, std::span<const bm::float3> positions);
    void Clear();

    int Count() const { return static_cast<int>(byIndex_.size()); }
    bool Empty() const { return byIndex_.empty(); }
    const Entry& At(int index) const { return entries_[byIndex_[size_t(index)]]; }

    // Appends, in list order, the index of every entry that may lie within `radius` of `center`:
    // all within it on the ground plane and some just beyond; the caller applies its own test.
    void Gather(const bm::float3& center, float radius, std::vector<int>& out) const;
    // The same indices in no particular order, for callers that keep few of them and sort those.
    void GatherUnordered(const bm::float3& center, float radius, std::vector<int>& out) const {
        GatherUnordered(center, radius, out, [](float, float, float) { return true; });
    }
    // As above from the cells `keepCell(minX, minZ, size)` keeps, a caller's own bound on where
    // what it wants can lie (the entries without a place are always given).
    template <typename KeepCell>
    void GatherUnordered(const bm::float3& center, float radius, std::vector<int>& out, KeepCell&& keepCell) const;

    // The entry nearest to `from` (3D distance), the lowest index among equals, passing over the
    // entries `skip(entry)` refuses; -1 for none. Same answer as FirstNearestByScan over the list.
    template <typename Skip>
    int Nearest(const bm::float3& from, Skip&& skip) const;

    static constexpr float kDefaultCellSize = 16.0f;

private:
    int CellX(float x) const;
    int CellZ(float z) const;
    bool Covers(const bm::float3& p) const;
    template <typename Visit>
    void VisitCell(int cx, int cz, Visit&& visit) const;
    template <typename Skip>
    int NearestByScan(const bm::float3& from, Skip& skip) const;

    float requestedCellSize_;
    float cellSize_;  // grown past the requested size when the characters are spread far apart
    float inverseCell_ = 0.0f;
    float minX_ = 0.0f, minZ_ = 0.0f;
    int cellsX_ = 0, cellsZ_ = 0;
    std::vector<Entry> entries_;       // grouped by cell, list order within a cell, then the unplaced
    std::vector<int32_t> cellStart_;   // cellsX_ * cellsZ_ + 1 offsets into entries_
    int32_t placedCount_ = 0;          // entries_ past this have a non-finite coordinate: every query visits them
    std::vector<int32_t> byIndex_;     // list index -> position in entries_
    std::vector<int32_t> cellOf_;      // scratch of Build
};

// The plain scan the grid stands in for: the first entry at the smallest distance; the first
// entry outright when its distance is not a number, as a running "closer than the best so far"
// comparison seeded with the first candidate gives.
template <typename Skip>
int CharacterGrid::NearestByScan(const bm::float3& from, Skip& skip) const {
    int best = -1;
    float bestDistance = 0.0f;
    for (int i = 0; i < Count(); ++i) {
        const Entry& e = At(i);
        if (skip(e)) continue;
        const float distance = glm::distance(from, e.Position);
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

template <typename Visit>
void CharacterGrid::VisitCell(const int cx, const int cz, Visit&& visit) const {
    if (cx < 0 || cz < 0 || cx >= cellsX_ || cz >= cellsZ_) return;
    const size_t cell = size_t(cz) * size_t(cellsX_) + size_t(cx);
    for (int32_t k = cellStart_[cell]; k < cellStart_[cell + 1]; ++k) visit(entries_[size_t(k)]);
}

template <typename KeepCell>
void CharacterGrid::GatherUnordered(const bm::float3& center, const float radius, std::vector<int>& out, KeepCell&& keepCell) const {
    const bool bounded = std::isfinite(radius) && std::isfinite(center.x) && std::isfinite(center.y) && std::isfinite(center.z);
    if (!bounded || cellsX_ == 0) {
        for (int i = 0; i < Count(); ++i) out.push_back(i);
        return;
    }
    // The slack keeps an entry exactly on the radius from being cut off by rounding.
    const float reach = std::max(radius, 0.0f) * 1.0001f + 0.01f;
    const float reach2 = reach * reach;
    const int x0 = CellX(center.x - reach), x1 = CellX(center.x + reach);
    const int z0 = CellZ(center.z - reach), z1 = CellZ(center.z + reach);
    for (int cz = z0; cz <= z1; ++cz) {
        const float cellMinZ = minZ_ + float(cz) * cellSize_;
        const float dz = std::max({cellMinZ - center.z, 0.0f, center.z - (cellMinZ + cellSize_)});
        for (int cx = x0; cx <= x1; ++cx) {
            const float cellMinX = minX_ + float(cx) * cellSize_;
            const float dx = std::max({cellMinX - center.x, 0.0f, center.x - (cellMinX + cellSize_)});
            if (dx * dx + dz * dz > reach2 || !keepCell(cellMinX, cellMinZ, cellSize_)) continue;
            VisitCell(cx, cz, [&](const Entry& e) { out.push_back(e.Index); });
        }
    }
    for (size_t k = size_t(placedCount_); k < entries_.size(); ++k) out.push_back(entries_[k].Index);
}

template <typename Skip>
int CharacterGrid::Nearest(const bm::float3& from, Skip&& skip) const {
    if (Empty()) return -1;
    if (!Covers(from)) return NearestByScan(from, skip);

    // The scan keeps its first candidate when that one's distance is not a number: only an
    // unplaced entry can give one (from is finite here).
    int first = 0;
    while (first < Count() && skip(At(first))) ++first;
    if (first == Count()) return -1;
    if (std::isnan(glm::distance(from, At(first).Position))) return first;

    int best = -1;
    float bestDistance = 0.0f;
    const auto consider = [&](const Entry& e) {
        if (skip(e)) return;
        const float distance = glm::distance(from, e.Position);
        if (std::isnan(distance)) return;
        if (best < 0 || distance < bestDistance || (distance == bestDistance && e.Index < best)) {
            best = e.Index;
            bestDistance = distance;
        }
    };
    const int cx = CellX(from.x), cz = CellZ(from.z);
    const int rings = std::max({cx, cz, cellsX_ - 1 - cx, cellsZ_ - 1 - cz});
    for (int ring = 0; ring <= rings; ++ring) {
        // Everything in ring r+1 or further is at least r cells away on the ground plane; the
        // slack keeps an equally near entry from being cut off by rounding.
        if (best >= 0 && float(ring - 1) * cellSize_ > bestDistance * 1.0001f + 0.01f) break;
        if (ring == 0) {
            VisitCell(cx, cz, consider);
            continue;
        }
        for (int x = cx - ring; x <= cx + ring; ++x) {
            VisitCell(x, cz - ring, consider);
            VisitCell(x, cz + ring, consider);
        }
        for (int z = cz - ring + 1; z <= cz + ring - 1; ++z) {
            VisitCell(cx - ring, z, consider);
            VisitCell(cx + ring, z, consider);
        }
    }
    for (size_t k = size_t(placedCount_); k < entries_.size(); ++k) consider(entries_[k]);
    return best;
}

}  // namespace game
