// Target choice and path search of a navigation agent, on a worker with the agent's own query and
// command buffer.
#include "game/world/NavAgentPathJob.h"

#include "game/world/WaypointBuffer.h"

#include <algorithm>
#include <vector>

namespace game {

// Picks a navigation agent's nearest target, paces its path searches and runs each search as a
// job. The job first records the target and the next search time through the command buffer, then
// queries the mesh and writes waypoints if all query steps succeed. Since the agent's update
// precedes the search, a failed search also waits for the next interval.
int FindClosestNodeIndex(const bm::float3& positionOwn, const bm::Entity ownEntity, std::span<const bm::Entity> targetEntities,
                         std::span<const bm::float3> targetPositions) {
    const size_t count = std::min(targetEntities.size(), targetPositions.size());
    int closest = -1;
    float closestDistance = 0.0f;
    for (size_t i = 0; i < count; ++i) {
        if (targetEntities[i].Index == ownEntity.Index) continue;
        const float distance = glm::distance(positionOwn, targetPositions[i]);
        if (closest < 0 || distance < closestDistance) {
            closest = static_cast<int>(i);
            closestDistance = distance;
        }
    }
    return closest;
}

float NextPathCalculateTime(const float previous, const float interval, const float now) {
    // With previous 10 and interval 0.5, the result is 10.5 at time 10.2, but 14 at time 14 after
    // a stall.
    return std::max(previous + interval, now);
}

void CalculatePathJob::Execute() {
    agent.targetEntity = ToEntity;
    agent.targetPosition = ToPosition;
    agent.nextPathCalculateTime = NextPathCalculateTime(agent.nextPathCalculateTime, agent.pathFindInterval, now);
    agent.justSpawn = false;
    agent.canDance = false;
    // Writes the whole component from the job's own copy, so the fields not changed above go back
    // as they were when the job was filled.
    ecb->SetComponent(entity, agent);
    if (query == nullptr || !query->IsReady()) return;

    const bm::NavLocation from = query->FindNearest(fromPosition, kHalfExtents);
    const bm::NavLocation to = query->FindNearest(agent.targetPosition, kHalfExtents);
    if (!query->IsValid(from) || !query->IsValid(to)) return;

    const bm::NavStatus begun = query->BeginPath(from, to);
    // In progress is accepted here because UpdatePath does the actual searching.
    if (!begun.IsExactlySuccess() && !begun.IsExactlyInProgress()) return;
    // A search not finished within 500 iterations is dropped rather than continued in a later job.
    if (!query->UpdatePath(kMaxIterations).IsExactlySuccess()) return;
    std::vector<bm::NavPolyRef> corridor;
    if (query->EndPath(corridor, kMaxCorridor).Failed() || corridor.empty()) return;

    std::vector<bm::NavCorner> corners;
    // A corridor of n polygons has n - 1 crossings, plus the two ends: 3 polygons need room for at
    // most 4 corners. The cap is 500.
    const int room = std::min(kMaxCorners, static_cast<int>(corridor.size()) + 1);
    if (query->StraightPath(from.position, to.position, corridor, room, corners).Failed()) return;
    // Every corner the query returned, in order; one at the world origin is as real as any other.
    auto waypoints = ecb->SetBuffer<WaypointBuffer>(entity);
    for (const bm::NavCorner& corner : corners) waypoints.Add(WaypointBuffer{corner.position});
}

}  // namespace game
