// The path step of a bot's navigation agent: choosing the nearest other living character, and the
// job that records the new target and, when the mesh gives a path, the waypoints toward it.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/EntityCommandBuffer.h"
#include "engine/math/Math.h"
#include "engine/nav/NavQuery.h"
#include "game/world/NavAgentComponent.h"

#include <span>

namespace game {

// Index of the entry nearest to positionOwn, passing over the own entity (by index); the first of
// equally near entries wins. -1 when there is no other entry.
int FindClosestNodeIndex(const bm::float3& positionOwn, bm::Entity ownEntity, std::span<const bm::Entity> targetEntities,
                         std::span<const bm::float3> targetPositions);

// The next time a path may be computed: one interval after the previous value, so the rhythm
// holds whatever the update rate; but never behind the clock, so after a long stall the bot
// computes one path, not one per missed interval.
float NextPathCalculateTime(float previous, float interval, float now);

struct CalculatePathJob {
    // The box around each end in which the mesh is looked for.
    static constexpr bm::float3 kHalfExtents{0.5f, 2.0f, 0.5f};
    static constexpr int kMaxIterations = 500;
    static constexpr int kMaxCorners = 500;
    static constexpr int kMaxCorridor = 500;

    bm::Entity entity;
    NavAgentComponent agent;
    bm::EntityCommandBuffer* ecb = nullptr;
    bm::NavQuery* query = nullptr;  // null: no mesh, the target is still taken
    bm::float3 fromPosition{};
    bm::float3 ToPosition{};
    bm::Entity ToEntity;
    float now = 0.0f;

    // Records the agent's new target and time first; a failed search keeps the old waypoints.
    void Execute();
};

}  // namespace game
