// Navigation queries over Detour. Positions are checked for finiteness here, so outside values
// (a teleported or corrupted position) give "no path" instead of reaching Detour.
#include "engine/nav/NavQuery.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>

namespace bm {
namespace {

// One NaN or infinite component fails the whole vector. The test has to come before range tests
// such as halfExtents.x < 0, because comparisons with NaN are false and would let it through.
bool IsFinite(const float3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

NavStatus Status(dtStatus s) { return NavStatus{s}; }

NavStatus Invalid() { return NavStatus{NavStatus::kFailure | NavStatus::kInvalidParam}; }

}  // namespace

// The order of the conditions matters: a null query is not dereferenced, and init runs only with a
// node count in range. With maxNodes 4 the range test fails first and init is skipped. Nothing is
// thrown; ready_ stays false and the methods that use query_ test it.
NavQuery::NavQuery(const NavMesh& mesh, int maxNodes)
    : mesh_(mesh), query_(dtAllocNavMeshQuery()), filter_(new dtQueryFilter()) {
    // Detour sizes its node hash by a quarter of the pool; below 8 nodes that hash is empty.
    ready_ = query_ != nullptr && maxNodes >= kMinNodes && maxNodes <= kMaxNodes &&
             dtStatusSucceed(query_->init(&mesh.Detour(), maxNodes));
}

// The query came from Detour's allocator, so it must go back through Detour's own free function,
// which ignores null. The filter came from plain new.
NavQuery::~NavQuery() {
    dtFreeNavMeshQuery(query_);
    delete filter_;
}

// Failure of any kind returns a default location, whose polygon is 0.
NavLocation NavQuery::FindNearest(const float3& center, const float3& halfExtents) {
    if (!ready_ || !IsFinite(center) || !IsFinite(halfExtents) || halfExtents.x < 0.0f || halfExtents.y < 0.0f ||
        halfExtents.z < 0.0f)
        return {};
    NavLocation location;
    float nearest[3] = {0.0f, 0.0f, 0.0f};
    if (dtStatusFailed(query_->findNearestPoly(&center.x, &halfExtents.x, filter_, &location.polygon, nearest)))
        return {};
    // Detour reports success even when the box touches no polygon, and leaves the reference at 0,
    // so the status alone is not enough.
    if (location.polygon == 0) return {};
    // Detour takes any polygon whose bounds touch the box; only a nearest point inside it counts.
    location.position = float3(nearest[0], nearest[1], nearest[2]);
    const float3 offset = glm::abs(location.position - center);
    // Absorbs float rounding at the box faces: with a half extent of 2.0, a point 2.0005 away is
    // kept and one 2.01 away is dropped.
    constexpr float slack = 1e-3f;
    if (offset.x > halfExtents.x + slack || offset.y > halfExtents.y + slack || offset.z > halfExtents.z + slack) return {};
    return location;
}

// A location may be older than the mesh tile it names. Detour's references carry a salt, so
// isValidPolyRef also rejects one whose tile has since been replaced.
bool NavQuery::IsValid(const NavLocation& location) const {
    return location.polygon != 0 && IsFinite(location.position) && mesh_.Detour().isValidPolyRef(location.polygon);
}

// The search state lives inside query_, so one query carries one sliced search at a time and a new
// begin discards the previous one. When both locations share a polygon, Detour succeeds at once
// and there is nothing to update.
NavStatus NavQuery::BeginPath(const NavLocation& from, const NavLocation& to) {
    if (!ready_ || !IsValid(from) || !IsValid(to)) return Invalid();
    return Status(query_->initSlicedFindPath(from.polygon, to.polygon, &from.position.x, &to.position.x, filter_));
}

// A negative budget counts as 0. The iteration count is written even on failure, as 0 when the
// query is not ready.
NavStatus NavQuery::UpdatePath(int maxIterations, int* doneIterations) {
    int done = 0;
    const NavStatus status = ready_ ? Status(query_->updateSlicedFindPath(std::max(0, maxIterations), &done)) : Invalid();
    if (doneIterations != nullptr) *doneIterations = done;
    return status;
}

NavStatus NavQuery::EndPath(std::vector<NavPolyRef>& corridor, int maxPolygons) {
    // Detour writes into a raw array, so the vector is sized to the limit first and trimmed to the
    // real count afterwards: 512 entries, then 7 for a corridor of seven polygons. A failure
    // leaves it empty.
    corridor.resize(static_cast<size_t>(std::max(1, maxPolygons)));
    int count = 0;
    const NavStatus status =
        ready_ ? Status(query_->finalizeSlicedFindPath(corridor.data(), &count, static_cast<int>(corridor.size())))
               : Invalid();
    corridor.resize(static_cast<size_t>(status.Succeeded() ? count : 0));
    return status;
}

NavStatus NavQuery::StraightPath(const float3& from, const float3& to, std::span<const NavPolyRef> corridor,
                                 int maxCorners, std::vector<NavCorner>& corners) {
    // Cleared before the checks, so a failed call cannot leave corners from an earlier path.
    corners.clear();
    if (!ready_ || corridor.empty() || maxCorners <= 0 || !IsFinite(from) || !IsFinite(to)) return Invalid();
    const auto capacity = static_cast<size_t>(maxCorners);
    // Three floats for each corner: a limit of 500 needs 1500.
    std::vector<float> points(capacity * 3);
    std::vector<unsigned char> flags(capacity);
    std::vector<dtPolyRef> polygons(capacity);
    int count = 0;
    const NavStatus status = Status(query_->findStraightPath(&from.x, &to.x, corridor.data(), static_cast<int>(corridor.size()),
                                                             points.data(), flags.data(), polygons.data(), &count,
                                                             maxCorners, 0));
    if (status.Failed()) return status;
    corners.resize(static_cast<size_t>(count));
    for (size_t i = 0; i < corners.size(); ++i) {
        corners[i].position = float3(points[i * 3], points[i * 3 + 1], points[i * 3 + 2]);
        // Translated bit by bit, so the engine's flags do not depend on the values of Detour's
        // constants.
        corners[i].flags = static_cast<uint8_t>(((flags[i] & DT_STRAIGHTPATH_START) ? kNavCornerStart : 0) |
                                                ((flags[i] & DT_STRAIGHTPATH_END) ? kNavCornerEnd : 0) |
                                                ((flags[i] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) ? kNavCornerOffMeshLink : 0));
        corners[i].polygon = polygons[i];
    }
    return status;
}

// The outcome starts as Failed, so each early return that sets nothing else reports exactly that.
// The start is located before the end, so when both are off the mesh the answer is StartOffMesh.
NavPathResult NavQuery::FindPath(const float3& from, const float3& to, const NavPathRequest& request) {
    NavPathResult result;
    if (!IsFinite(from) || !IsFinite(to) || !IsFinite(request.halfExtents)) {
        result.outcome = NavPathOutcome::InvalidInput;
        return result;
    }
    const NavLocation start = FindNearest(from, request.halfExtents);
    if (!start.IsValid()) {
        result.outcome = NavPathOutcome::StartOffMesh;
        return result;
    }
    const NavLocation end = FindNearest(to, request.halfExtents);
    if (!end.IsValid()) {
        result.outcome = NavPathOutcome::EndOffMesh;
        return result;
    }
    const NavStatus begun = BeginPath(start, end);
    if (begun.Failed()) return result;
    NavStatus searched = begun;
    // Skipped when the search finished in BeginPath; iterations then stays 0.
    if (begun.InProgress()) searched = UpdatePath(request.maxIterations, &result.iterations);
    if (searched.Failed()) return result;
    // Called for an unfinished search too, since Detour can then still give the corridor to the
    // best node reached. corridor_ is a member so its memory is reused between calls.
    const NavStatus ended = EndPath(corridor_, request.maxCorridor);
    if (ended.Failed() || corridor_.empty()) return result;
    if (StraightPath(start.position, end.position, corridor_, request.maxCorners, result.corners).Failed()) {
        result.corners.clear();
        return result;
    }
    // Tested first, because an unfinished search normally also yields a partial corridor and would
    // otherwise be reported as Partial.
    if (searched.InProgress())
        result.outcome = NavPathOutcome::BudgetExhausted;
    else if (ended.Has(NavStatus::kPartialResult | NavStatus::kBufferTooSmall) || searched.Has(NavStatus::kOutOfNodes))
        result.outcome = NavPathOutcome::Partial;
    else
        result.outcome = NavPathOutcome::Complete;
    return result;
}

}  // namespace bm
