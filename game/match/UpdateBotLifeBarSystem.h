// The bot respawn timer of the server: once a bot's character has been dead for m_Timer seconds,
// it asks the match loop to queue the bot for a new character.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "engine/net/PredictedSimulationSystemGroup.h"
#include "engine/ecs/EntityCommandBufferSystem.h"
#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "game/match/ServerGameSystem.h"

namespace game {

class UpdateBotLifeBarSystem : public bm::SystemBase {
public:
    static constexpr float m_Timer = 5.0f;  // seconds from death to the respawn request

    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::PredictedSimulationSystemGroup>().UpdateAfter<ServerGameSystem>().RunsIn(bm::WorldFlags::Server);
    }
    void OnCreate() override;
    void OnUpdate() override;

private:
    std::vector<bm::Entity> waiting_;  // scratch of one update, kept for its capacity
    std::vector<bm::Entity> dead_;     // by index in the query: the bots whose character is dead or gone
    bm::EntityQuery spawnRequests_;
    bm::EntityQuery respawnRequests_;
    bm::EntityQuery bots_;
};

}  // namespace game
