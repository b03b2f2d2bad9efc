// The server world's match loop. So far: its singleton and request components, and accepting
// joins once the map scene has loaded; the join, spawn, bot and disconnect steps come with the
// match flow.
#pragma once

#include "engine/ecs/ComponentSystemGroup.h"
#include "engine/ecs/Entity.h"
#include "engine/ecs/SystemBase.h"
#include "engine/ecs/TypeDescription.h"
#include "engine/net/NetworkSystemGroups.h"

#include <cstdint>

namespace game {

class ServerGameSystem : public bm::SystemBase {
public:
    struct Singleton {
        bool RequestingDisconnect = false;
        bool AcceptJoins = false;
        int32_t DisconnectionFramesCounter = 0;
        int32_t MaxBotCount = 0;
        int32_t CurrentBotCount = 0;
        int32_t EasyBotCount = 0;
        int32_t MediumBotCount = 0;
        int32_t HardBotCount = 0;
        int32_t MaxPlayerAllowed = 50;
        int32_t DelayBetweenPlayers = 10;
        bool AlternateAdd = false;
        bool IsQueueProcessing = false;
        bool IsTimerQueueProcessing = false;
        bm::Entity gameResourceEntity;
        float PlayerCountUpdateTimer = 0.0f;
    };
    // The map scene's load request that gates AcceptJoins.
    struct AcceptJoinsOnceScenesLoadedRequest {
        bm::Entity PendingSceneLoadRequest;
    };
    // Asks the server world to shut down.
    struct DisconnectRequest {};

    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::PredictedSimulationSystemGroup>().OrderFirst().RunsIn(bm::WorldFlags::Server);
    }
    void OnCreate() override;
    void OnUpdate() override;

private:
    void HandleAcceptJoinsOncePendingScenesAreLoaded(Singleton& singleton);
};

BM_COMPONENT(ServerGameSystem::Singleton, BM_FIELD(RequestingDisconnect), BM_FIELD(AcceptJoins),
             BM_FIELD(DisconnectionFramesCounter), BM_FIELD(MaxBotCount), BM_FIELD(CurrentBotCount),
             BM_FIELD(EasyBotCount), BM_FIELD(MediumBotCount), BM_FIELD(HardBotCount), BM_FIELD(MaxPlayerAllowed),
             BM_FIELD(DelayBetweenPlayers), BM_FIELD(AlternateAdd), BM_FIELD(IsQueueProcessing),
             BM_FIELD(IsTimerQueueProcessing), BM_FIELD(gameResourceEntity), BM_FIELD(PlayerCountUpdateTimer));
BM_COMPONENT(ServerGameSystem::AcceptJoinsOnceScenesLoadedRequest, BM_FIELD(PendingSceneLoadRequest));
BM_COMPONENT(ServerGameSystem::DisconnectRequest);

}  // namespace game
