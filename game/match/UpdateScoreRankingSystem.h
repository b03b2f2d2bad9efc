// The client's view of the scores: ranks on the name tags, the HUD's kill counters and killed
// notice for the local player, and a kill-feed row whenever any character's kill count changes.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/SystemBase.h"
#include "game/player/PlayerScore.h"

#include <unordered_set>
#include <vector>

namespace game {

class UpdateScoreRankingSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) { d.RunsIn(bm::WorldFlags::Client); }
    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityQuery m_PlayersQuery;
    bm::EntityQuery m_LocalPlayerQuery;
    bm::EntityQuery localCharacterQuery_;
    int32_t m_CurrentKills = 0;
    // Every character seen, with its score at the last comparison; parallel lists.
    std::vector<bm::Entity> m_PreviousEntities;
    std::vector<PlayerScore> m_PreviousScores;
    std::unordered_set<bm::Entity> seen_;
};

}  // namespace game
