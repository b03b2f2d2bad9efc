// One agent's navigation query: its own node pool and search state over a shared, read-only mesh.
// Nearest location in a box, a sliced A* (begin, update within an iteration budget, end) and the
// straight path (corners) along the found corridor, plus FindPath doing all of it in one call.
// A query is used by one thread at a time; any number of queries may share a mesh, which must
// outlive them.
#pragma once

#include "engine/math/Math.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavStatus.h"

#include <cstdint>
#include <span>
#include <vector>

class dtNavMeshQuery;
class dtQueryFilter;

namespace bm {

struct NavLocation {
    NavPolyRef polygon = 0;  // 0: no mesh there
    float3 position{};       // the nearest point on that polygon
    bool IsValid() const { return polygon != 0; }
};

enum NavCornerFlags : uint8_t {
    kNavCornerStart = 1,
    kNavCornerEnd = 2,
    kNavCornerOffMeshLink = 4,  // the corner is where an off-mesh link starts
};

struct NavCorner {
    float3 position{};
    uint8_t flags = 0;
    NavPolyRef polygon = 0;  // the polygon entered at this corner (0 at the end)
};

enum class NavPathOutcome {
    Complete,         // corners from start to the end location
    Partial,          // the end is not reachable (or the node pool ran out): corners to the nearest reachable point
    BudgetExhausted,  // the iteration budget ran out first: corners toward the best node so far
    StartOffMesh,     // no mesh within the box around the start
    EndOffMesh,       // no mesh within the box around the end
    InvalidInput,     // a position or extent was not finite
    Failed,           // the search or the straightening failed
};

struct NavPathRequest {
    float3 halfExtents{0.5f, 2.0f, 0.5f};  // box around each end to find the mesh in
    int maxIterations = 500;               // A* node expansions before giving up
    int maxCorridor = 512;                 // polygons in the found corridor
    int maxCorners = 500;
};

struct NavPathResult {
    NavPathOutcome outcome = NavPathOutcome::Failed;
    std::vector<NavCorner> corners;
    int iterations = 0;
};

class NavQuery {
public:
    static constexpr int kMinNodes = 8;
    static constexpr int kMaxNodes = 65535;

    // maxNodes bounds the A* search space (and the memory) of this query.
    NavQuery(const NavMesh& mesh, int maxNodes);
    ~NavQuery();
    NavQuery(const NavQuery&) = delete;
    NavQuery& operator=(const NavQuery&) = delete;

    // False when maxNodes is out of range or Detour could not allocate the pool; every call then fails.
    bool IsReady() const { return ready_; }

    // The nearest point on the mesh that lies inside the box center ± halfExtents.
    NavLocation FindNearest(const float3& center, const float3& halfExtents);
    bool IsValid(const NavLocation& location) const;

    NavStatus BeginPath(const NavLocation& from, const NavLocation& to);
    NavStatus UpdatePath(int maxIterations, int* doneIterations = nullptr);
    NavStatus EndPath(std::vector<NavPolyRef>& corridor, int maxPolygons);
    NavStatus StraightPath(const float3& from, const float3& to, std::span<const NavPolyRef> corridor, int maxCorners,
                           std::vector<NavCorner>& corners);

    NavPathResult FindPath(const float3& from, const float3& to, const NavPathRequest& request = {});

private:
    const NavMesh& mesh_;
    dtNavMeshQuery* query_;
    dtQueryFilter* filter_;
    bool ready_ = false;
    std::vector<NavPolyRef> corridor_;
};

}  // namespace bm
