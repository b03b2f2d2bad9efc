// Binning the boxes (a counting sort by cell over the rectangle they cover) and the segment test.
#include "game/match/AimAssistBodyGrid.h"

#include <limits>

namespace game {

namespace {

// Bodies far apart must not make the grid huge: past this many cells per box the cells grow.
constexpr double kMaxCellsPerBox = 4.0;
// This floor decides for up to 16 boxes; from 17 on, four cells per box allow more.
constexpr double kMinCells = 64.0;

bool IsFinite(const bm::float3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

void AimAssistBodyGrid::Clear() {
    added_.clear();
    binned_.clear();
    loose_.clear();
    // The lone zero offset keeps the table well formed without cells, and zero cell counts make
    // AnyCrossed stop after the loose boxes.
    cellStart_.assign(1, 0);
    cellsX_ = cellsZ_ = 0;
}

// Finite corners may come in either order, since they are sorted per axis here. Loose boxes need
// no Build before queries see them.
void AimAssistBodyGrid::Add(const bm::float3& min, const bm::float3& max, const int32_t candidate) {
    if (IsFinite(min) && IsFinite(max)) {
        added_.push_back({glm::min(min, max), glm::max(min, max), candidate});
    } else {
        loose_.push_back({min, max, candidate});
    }
}

// Bins everything added since the last Clear; added_ is kept, so a later Build includes these
// boxes again.
void AimAssistBodyGrid::Build() {
    binned_.clear();
    cellsX_ = cellsZ_ = 0;
    cellStart_.assign(1, 0);
    if (added_.empty()) return;
    float minX = added_.front().Min.x, maxX = added_.front().Max.x, minZ = added_.front().Min.z, maxZ = added_.front().Max.z;
    for (const Box& box : added_) {
        minX = std::min(minX, box.Min.x);
        maxX = std::max(maxX, box.Max.x);
        minZ = std::min(minZ, box.Min.z);
        maxZ = std::max(maxZ, box.Max.z);
    }
    const double spanX = double(maxX) - double(minX), spanZ = double(maxZ) - double(minZ);
    const double most = std::max(kMinCells, kMaxCellsPerBox * double(added_.size()));
    // Ten boxes spread over 100 by 100 may use 64 cells: size 4 needs 26 * 26, size 8 needs 13 *
    // 13, and size 16 fits with 7 * 7.
    double cell = kCellSize;
    while ((std::floor(spanX / cell) + 1.0) * (std::floor(spanZ / cell) + 1.0) > most) cell *= 2.0;
    cellSize_ = float(cell);
    // Cell multiplies by this, so it must be set before any box is binned.
    inverseCell_ = 1.0f / cellSize_;
    minX_ = minX;
    minZ_ = minZ;
    cellsX_ = int(std::floor(spanX / cell)) + 1;
    cellsZ_ = int(std::floor(spanZ / cell)) + 1;

    const size_t cells = size_t(cellsX_) * size_t(cellsZ_);
    // Counts go one slot up so that the running sum leaves each cell's start in its own slot:
    // counts 2, 0, 3 become offsets 0, 2, 2, 5.
    scratch_.assign(cells + 1, 0);
    const auto span = [&](const Box& box, int& x0, int& x1, int& z0, int& z1) {
        x0 = Cell(box.Min.x - minX_, cellsX_);
        x1 = Cell(box.Max.x - minX_, cellsX_);
        z0 = Cell(box.Min.z - minZ_, cellsZ_);
        z1 = Cell(box.Max.z - minZ_, cellsZ_);
    };
    for (const Box& box : added_) {
        int x0, x1, z0, z1;
        span(box, x0, x1, z0, z1);
        for (int z = z0; z <= z1; ++z) {
            for (int x = x0; x <= x1; ++x) ++scratch_[size_t(z) * size_t(cellsX_) + size_t(x) + 1];
        }
    }
    for (size_t c = 0; c < cells; ++c) scratch_[c + 1] += scratch_[c];
    // Copied before the second pass, which advances the scratch_ entries as write positions.
    cellStart_ = scratch_;
    binned_.resize(size_t(cellStart_.back()));
    const float big = std::numeric_limits<float>::max();
    // Inverted bounds let the first box in a cell replace them outright.
    cellBounds_.assign(cells, Box{bm::float3(big), bm::float3(-big), -1});
    for (const Box& box : added_) {
        int x0, x1, z0, z1;
        span(box, x0, x1, z0, z1);
        for (int z = z0; z <= z1; ++z) {
            for (int x = x0; x <= x1; ++x) {
                const size_t at = size_t(z) * size_t(cellsX_) + size_t(x);
                binned_[size_t(scratch_[at]++)] = box;
                cellBounds_[at].Min = glm::min(cellBounds_[at].Min, box.Min);
                cellBounds_[at].Max = glm::max(cellBounds_[at].Max, box.Max);
            }
        }
    }
}

// Narrows the stretch of the segment, as fractions 0 to 1, that lies between the box's faces on
// every axis so far.
bool AimAssistBodyGrid::SegmentMeetsBox(const bm::float3& from, const bm::float3& to, const bm::float3& min, const bm::float3& max) {
    float t0 = 0.0f, t1 = 1.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float start = from[axis], delta = to[axis] - from[axis];
        if (delta == 0.0f) {
            if (start < min[axis] || start > max[axis]) return false;
            continue;
        }
        // Moving from 0 to 10 past faces at 2 and 4 gives 0.2 and 0.4; moving backwards gives them
        // swapped.
        float a = (min[axis] - start) / delta, b = (max[axis] - start) / delta;
        if (a > b) std::swap(a, b);
        // A NaN bound leaves the interval as it was.
        if (a > t0) t0 = a;
        if (b < t1) t1 = b;
        // Equal ends pass, so a mere touch counts as meeting.
        if (t0 > t1) return false;
    }
    return true;
}

}  // namespace game
