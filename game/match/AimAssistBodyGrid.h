// The boxes of the bodies aim assist could lock, binned over the ground plane, so a camera ray
// finds the few boxes it crosses by walking the cells under it rather than every character.
#pragma once

#include "engine/math/Math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace game {

class AimAssistBodyGrid {
public:
    struct Box {
        bm::float3 Min{0.0f};
        bm::float3 Max{0.0f};
        int32_t Candidate = -1;  // the caller's index of the body's owner
    };

    void Clear();
    // A box to be binned by the next Build; one with a non-finite corner is offered to every query.
    void Add(const bm::float3& min, const bm::float3& max, int32_t candidate);
    void Build();

    // accept(candidate) for each box the segment crosses (a box may be offered more than once),
    // until it returns true; true when it did.
    template <typename Accept>
    bool AnyCrossed(const bm::float3& from, const bm::float3& to, Accept&& accept) const;

    // Whether the segment from..to meets the closed box; a coordinate that rounds to a NaN step
    // counts as meeting, so the answer errs only toward true.
    static bool SegmentMeetsBox(const bm::float3& from, const bm::float3& to, const bm::float3& min, const bm::float3& max);

    static constexpr float kCellSize = 4.0f;

private:
    // A segment ready for many box tests: the steps to each slab taken once. An axis the segment
    // does not move along gets a vanishing step instead, which can only widen what it meets.
    struct Segment {
        Segment(const bm::float3& from, const bm::float3& to) : Origin(from) {
            for (int axis = 0; axis < 3; ++axis) {
                float d = to[axis] - from[axis];
                if (d == 0.0f) d = 1e-30f;
                Inverse[axis] = 1.0f / d;
            }
        }
        bool Meets(const bm::float3& min, const bm::float3& max) const {
            const bm::float3 a = (min - Origin) * Inverse, b = (max - Origin) * Inverse;
            const bm::float3 near = glm::min(a, b), far = glm::max(a, b);
            const float enter = std::max({near.x, near.y, near.z, 0.0f});
            const float leave = std::min({far.x, far.y, far.z, 1.0f});
            return !(enter > leave);
        }
        bm::float3 Origin;
        bm::float3 Inverse;
    };

    int Cell(float offset, int cells) const;

    std::vector<Box> added_;
    std::vector<Box> binned_;        // by cell; a box spanning several cells is in each
    std::vector<int32_t> cellStart_;  // cellsX_ * cellsZ_ + 1 offsets into binned_
    std::vector<Box> cellBounds_;     // per cell, the union of its boxes
    std::vector<Box> loose_;          // boxes without a place: every query looks at them
    std::vector<int32_t> scratch_;
    float cellSize_ = kCellSize;
    float inverseCell_ = 1.0f / kCellSize;
    float minX_ = 0.0f, minZ_ = 0.0f;
    int cellsX_ = 0, cellsZ_ = 0;
};

inline int AimAssistBodyGrid::Cell(const float offset, const int cells) const {
    const float at = offset * inverseCell_;
    if (!(at > 0.0f)) return 0;
    if (at >= float(cells - 1)) return cells - 1;
    return static_cast<int>(at);
}

template <typename Accept>
bool AimAssistBodyGrid::AnyCrossed(const bm::float3& from, const bm::float3& to, Accept&& accept) const {
    for (const Box& box : loose_) {
        if (accept(box.Candidate)) return true;
    }
    const auto finite = [](const bm::float3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); };
    if (!finite(from) || !finite(to)) {
        // No walk for a segment without a place: every box is offered.
        for (const Box& box : binned_) {
            if (accept(box.Candidate)) return true;
        }
        return false;
    }
    if (cellsX_ == 0) return false;

    // The segment clipped to the grid's ground rectangle (a hair wider, for rounding).
    const float pad = cellSize_ * 0.01f;
    const float maxX = minX_ + float(cellsX_) * cellSize_, maxZ = minZ_ + float(cellsZ_) * cellSize_;
    const float dx = to.x - from.x, dz = to.z - from.z;
    float t0 = 0.0f, t1 = 1.0f;
    const auto clip = [&](const float start, const float delta, const float lo, const float hi) {
        if (delta == 0.0f) return start >= lo && start <= hi;
        float a = (lo - start) / delta, b = (hi - start) / delta;
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        return t0 <= t1;
    };
    if (!clip(from.x, dx, minX_ - pad, maxX + pad) || !clip(from.z, dz, minZ_ - pad, maxZ + pad)) return false;

    const Segment segment(from, to);
    const auto visitCell = [&](const int cx, const int cz) {
        const size_t cell = size_t(cz) * size_t(cellsX_) + size_t(cx);
        // A segment passing over or under everything in the cell skips it whole.
        if (cellStart_[cell] == cellStart_[cell + 1] || !segment.Meets(cellBounds_[cell].Min, cellBounds_[cell].Max)) return false;
        for (int32_t k = cellStart_[cell]; k < cellStart_[cell + 1]; ++k) {
            const Box& box = binned_[size_t(k)];
            if (segment.Meets(box.Min, box.Max) && accept(box.Candidate)) return true;
        }
        return false;
    };
    // Column by column along x, from the segment's start on: the z cells under the part of the
    // segment over that column, again from the start's side, so what lies nearest is offered first.
    const float xa = from.x + dx * t0, xb = from.x + dx * t1;
    const int cxA = Cell(xa - minX_, cellsX_), cxB = Cell(xb - minX_, cellsX_);
    const int cx0 = Cell(std::min(xa, xb) - pad - minX_, cellsX_), cx1 = Cell(std::max(xa, xb) + pad - minX_, cellsX_);
    const int columnStep = cxB >= cxA ? 1 : -1;
    for (int cx = columnStep > 0 ? cx0 : cx1; cx >= cx0 && cx <= cx1; cx += columnStep) {
        float s0 = t0, s1 = t1;
        if (dx != 0.0f) {
            const float columnLo = minX_ + float(cx) * cellSize_ - pad, columnHi = columnLo + cellSize_ + 2.0f * pad;
            float a = (columnLo - from.x) / dx, b = (columnHi - from.x) / dx;
            if (a > b) std::swap(a, b);
            s0 = std::max(s0, a);
            s1 = std::min(s1, b);
            if (!(s0 <= s1)) continue;
        }
        const float za = from.z + dz * s0, zb = from.z + dz * s1;
        const int cz0 = Cell(std::min(za, zb) - pad - minZ_, cellsZ_), cz1 = Cell(std::max(za, zb) + pad - minZ_, cellsZ_);
        if (dz >= 0.0f) {
            for (int cz = cz0; cz <= cz1; ++cz) {
                if (visitCell(cx, cz)) return true;
            }
        } else {
            for (int cz = cz1; cz >= cz0; --cz) {
                if (visitCell(cx, cz)) return true;
            }
        }
    }
    return false;
}

}  // namespace game
