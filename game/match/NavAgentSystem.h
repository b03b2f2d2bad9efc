// The server's navigation agents: each bot that is due takes the nearest living other character as
// its target and gets a path toward it over the map's navigation mesh as its waypoints.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavQuery.h"
#include "engine/net/PredictedSimulationSystemGroup.h"
#include "game/player/CharacterGrid.h"

#include <memory>
#include <string>
#include <vector>

namespace game {

class NavAgentSystem : public bm::SystemBase {
public:
    static constexpr int kQueryNodes = 500;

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
    size_t QueryCount() const { return navMeshQueiries_.size(); }

private:
    void LoadMapMesh();

    bm::EntityQuery entityQuery_;
    bm::EntityQuery characterQuery_;
    std::shared_ptr<const bm::NavMesh> navMeshWorld_;
    std::string triedMap_;
    CharacterGrid targets_;
    // One per agent slot: agent i of an update searches with query i. The list grows to the most
    // agents seen at once and no further.
    std::vector<std::unique_ptr<bm::NavQuery>> navMeshQueiries_;
};

}  // namespace game
