// The server's navigation agents: each bot that is due takes the nearest living other character as
// its target and gets a path toward it over the map's navigation mesh as its waypoints.
#pragma once

#include "engine/ecs/EntityCommandBuffer.h"
#include "engine/ecs/SystemBase.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavQuery.h"
#include "engine/nav/NavQueryPool.h"
#include "engine/net/PredictedSimulationSystemGroup.h"
#include "game/player/CharacterGrid.h"
#include "game/world/NavAgentComponent.h"

#include <memory>
#include <string>
#include <vector>

namespace game {

class NavAgentSystem : public bm::SystemBase {
public:
    static constexpr int kQueryNodes = 500;
    // Path searches of one update are split into at most this many runs, each with its own query.
    static constexpr int kMaxQueries = 32;

    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::PredictedSimulationSystemGroup>().RunsIn(bm::WorldFlags::Server);
    }
    void OnCreate() override;
    void OnUpdate() override;
    void OnDestroy() override;

    // The mesh paths are searched on; without one (none set and none loadable for the map) bots
    // still choose targets but keep their waypoints. Setting one drops the queries of the old.
    void SetNavMesh(std::shared_ptr<const bm::NavMesh> mesh);
    const bm::NavMesh* NavMeshInUse() const { return navMeshWorld_.get(); }
    size_t QueryCount() const { return navMeshQueiries_ ? size_t(navMeshQueiries_->Made()) : 0; }

private:
    // A due agent's search, found by the target pass and run by the path pass.
    struct PathRequest {
        bool due = false;
        bm::Entity entity;
        bm::Entity character;  // the bot's own, never its target
        NavAgentComponent agent;
        bm::float3 from{};
        bm::float3 to{};
        bm::Entity toEntity;
    };

    void LoadMapMesh();
    void GatherTargets();
    // Each due request's target, or the request no longer due when there is no other character.
    void ChooseTargets();
    void RunPathSearches(float now);

    bm::EntityQuery entityQuery_;
    bm::EntityQuery characterQuery_;
    std::shared_ptr<const bm::NavMesh> navMeshWorld_;
    std::string triedMap_;
    CharacterGrid targets_;
    std::vector<bm::Entity> targetEntities_;
    std::vector<bm::float3> targetPositions_;
    std::vector<PathRequest> requests_;  // by the agent's index in the query
    std::vector<int> due_;  // the due requests, in query order
    // Up to this many due bots scan the candidates; more search a grid of them.
    static constexpr size_t kScannedDue = 16;
    static constexpr int kDuePerJob = 8;
    std::vector<int> slots_;                 // by run: the query slot it borrowed
    std::vector<bm::NavQuery*> queries_;     // by run
    std::vector<std::unique_ptr<bm::EntityCommandBuffer>> ecbs_;  // by run; as many as the most runs
    // A run of searches borrows one query for the update, so queries grow to the most runs of one
    // update (no more than kMaxQueries), however many agents come and go.
    std::unique_ptr<bm::NavQueryPool> navMeshQueiries_;
};

}  // namespace game
