// Building the character grid (a counting sort by cell, list order kept inside each cell) and the
// range gather.
#include "game/player/CharacterGrid.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {

// A far-flung character must not make the grid huge: past this many cells per entry the cells grow.
constexpr double kMaxCellsPerEntry = 4.0;
// Lists of fewer than 16 entries still get a budget of this many cells, since 4 * 15 = 60 falls
// below it.
constexpr double kMinCells = 64.0;

bool IsFinite(const bm::float3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

// A zero, negative, NaN or infinite size falls back to the default, so Build never divides by one.
CharacterGrid::CharacterGrid(const float cellSize)
    : requestedCellSize_(cellSize > 0.0f && std::isfinite(cellSize) ? cellSize : kDefaultCellSize), cellSize_(requestedCellSize_) {}

void CharacterGrid::Clear() {
    entries_.clear();
    byIndex_.clear();
    // A single zero offset keeps the cells + 1 shape while there are no cells.
    cellStart_.assign(1, 0);
    cellsX_ = cellsZ_ = 0;
    placedCount_ = 0;
}

namespace {

// Clamped before the conversion: a far reach must not overflow the integer.
int CellIndex(const float offset, const float inverseCell, const int cells) {
    const float at = offset * inverseCell;
    // Written as a negation so that NaN also lands in cell 0. With 16-unit cells, an offset of 40
    // gives 2.5 and so cell 2.
    if (!(at > 0.0f)) return 0;
    if (at >= float(cells - 1)) return cells - 1;
    return static_cast<int>(at);
}

}  // namespace

int CharacterGrid::CellX(const float x) const { return CellIndex(x - minX_, inverseCell_, cellsX_); }

int CharacterGrid::CellZ(const float z) const { return CellIndex(z - minZ_, inverseCell_, cellsZ_); }

bool CharacterGrid::Covers(const bm::float3& p) const {
    // No cells means nothing finite was placed, so no point is covered.
    if (!IsFinite(p) || cellsX_ == 0) return false;
    const float maxX = minX_ + float(cellsX_) * cellSize_, maxZ = minZ_ + float(cellsZ_) * cellSize_;
    return p.x >= minX_ && p.z >= minZ_ && p.x <= maxX && p.z <= maxZ;
}

void CharacterGrid::Build(std::span<const bm::Entity> entities, std::span<const bm::float3> positions) {
    Clear();
    const size_t count = std::min(entities.size(), positions.size());
    if (count == 0) return;

    float minX = 0.0f, maxX = 0.0f, minZ = 0.0f, maxZ = 0.0f;
    bool any = false;
    for (size_t i = 0; i < count; ++i) {
        const bm::float3& p = positions[i];
        if (!IsFinite(p)) continue;
        if (!any) {
            minX = maxX = p.x;
            minZ = maxZ = p.z;
            any = true;
            continue;
        }
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minZ = std::min(minZ, p.z);
        maxZ = std::max(maxZ, p.z);
    }

    float cell = requestedCellSize_;
    if (any) {
        const double spanX = double(maxX) - double(minX), spanZ = double(maxZ) - double(minZ);
        const double budget = std::max(kMinCells, kMaxCellsPerEntry * double(count));
        const double wanted = (spanX / cell + 1.0) * (spanZ / cell + 1.0);
        // Cell area has to grow by wanted / budget, so the side grows by its root. Two entries
        // 1600 apart on both axes want 101 * 101 = 10201 cells of 16 against a budget of 64: the
        // side becomes about 204 and the grid 8 by 8.
        if (wanted > budget) cell = static_cast<float>(double(cell) * std::sqrt(wanted / budget) * 1.01);
        minX_ = minX;
        minZ_ = minZ;
        cellsX_ = static_cast<int>(spanX / cell) + 1;
        cellsZ_ = static_cast<int>(spanZ / cell) + 1;
    }
    cellSize_ = cell;
    inverseCell_ = 1.0f / cell;

    const size_t cells = size_t(cellsX_) * size_t(cellsZ_);
    cellStart_.assign(cells + 1, 0);
    cellOf_.assign(count, -1);
    int32_t unplaced = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!IsFinite(positions[i])) {
            ++unplaced;
            continue;
        }
        const int32_t c = CellZ(positions[i].z) * cellsX_ + CellX(positions[i].x);
        cellOf_[i] = c;
        // Counted one slot up, so the running sum below turns counts into starts: cells holding 2,
        // 0 and 3 entries give 0, 2, 2, 5.
        ++cellStart_[size_t(c) + 1];
    }
    for (size_t c = 0; c < cells; ++c) cellStart_[c + 1] += cellStart_[c];
    placedCount_ = int32_t(count) - unplaced;

    entries_.resize(count);
    byIndex_.resize(count);
    // Write cursors, one per cell; a copy, because cellStart_ must keep the starts for later
    // queries.
    std::vector<int32_t> next(cellStart_.begin(), cellStart_.end() - 1);
    int32_t tail = placedCount_;
    // Walking the list in ascending order keeps list order within each cell; entries still marked
    // -1 go behind the placed ones.
    for (size_t i = 0; i < count; ++i) {
        const int32_t at = cellOf_[i] >= 0 ? next[size_t(cellOf_[i])]++ : tail++;
        entries_[size_t(at)] = Entry{entities[i], positions[i], int(i)};
        byIndex_[i] = at;
    }
}

void CharacterGrid::Gather(const bm::float3& center, const float radius, std::vector<int>& out) const {
    // Only what this call appends gets sorted; indices already in the list stay where they are.
    const size_t first = out.size();
    GatherUnordered(center, radius, out);
    std::sort(out.begin() + std::ptrdiff_t(first), out.end());
}

}  // namespace game
