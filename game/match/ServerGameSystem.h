// The server world's match loop: join acceptance, the spawn queues and character spawn,
// disconnects and the server's own shutdown, bots, the player-count report and the kill count a
// player carries over from another server.
#pragma once

#include "engine/core/FixedString.h"
#include "engine/core/Random.h"
#include "engine/ecs/ComponentSystemGroup.h"
#include "engine/ecs/Entity.h"
#include "engine/ecs/SystemBase.h"
#include "engine/ecs/TypeDescription.h"
#include "engine/net/PredictedSimulationSystemGroup.h"
#include "engine/ecs/EntityCommandBufferSystem.h"
#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "game/common/GameResources.h"
#include "game/common/Map.h"
#include "game/match/ServerGameSystem_JoinRequestAccepted.h"
#include "game/match/ServerGameSystem_PlayerQueueIndexUpdate.h"
#include "game/world/NavAgentDifficultyComponent.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace bm {
class EntityCommandBuffer;
}

namespace game {

class ServerGameSystem : public bm::SystemBase {
public:
    using ConnectionMap = std::unordered_map<int32_t, bm::Entity>;
    using EntityList = std::vector<bm::Entity>;

    // The lists and the map are owned by the system and live as long as the world; the singleton
    // holds handles to them so that every reader of the singleton sees the same data. The handles
    // are left out of the description: they mean nothing outside this world.
    struct Singleton {
        bool RequestingDisconnect = false;
        bool AcceptJoins = false;
        int32_t DisconnectionFramesCounter = 0;
        ConnectionMap* ConnectionEntityMap = nullptr;
        EntityList* PlayerQueue = nullptr;
        EntityList* Player_TimerQueue = nullptr;
        int32_t MaxBotCount = 0;
        int32_t CurrentBotCount = 0;
        int32_t EasyBotCount = 0;
        int32_t MediumBotCount = 0;
        int32_t HardBotCount = 0;
        int32_t MaxPlayerAllowed = 50;
        int32_t DelayBetweenPlayers = 10;
        bool AlternateAdd = false;
        EntityList* FastPass_PlayerQueue = nullptr;
        EntityList* FastPass_Player_TimerQueue = nullptr;
        bool IsQueueProcessing = false;
        bool IsTimerQueueProcessing = false;
        bm::Entity gameResourceEntity;
        float PlayerCountUpdateTimer = 0.0f;
        std::vector<int32_t>* usedSpawnPoints = nullptr;
    };
    // The map scene's load request that gates AcceptJoins.
    struct AcceptJoinsOnceScenesLoadedRequest {
        bm::Entity PendingSceneLoadRequest;
    };
    struct PendingClient {
        float TimeConnected = 0.0f;  // seconds since the connection got its network id
        bool IsJoining = false;
    };
    struct JoinedClient {
        bm::Entity PlayerEntity;
    };
    // On a connection: what it owns (player, characters, camera). A cleanup buffer, so it is still
    // there after the network layer has destroyed the connection.
    struct ClientOwnedEntities {
        bm::Entity Entity;
        bm::FixedString128Bytes UASId;
    };
    struct CharacterSpawnRequest {
        bm::Entity ForConnection;
        float Delay = 0.0f;  // seconds left; at or below 0 the spawn is carried out
    };
    // Asks the server world to shut down.
    struct DisconnectRequest {};
    struct BotComponent {
        bm::FixedString64Bytes BotName;
        bm::FixedString64Bytes BotId;
        bool IsThisBot = false;
        bool IsActive = false;
        int32_t NetworkId = 0;
        float BotStopWatchTimer = 0.0f;
        float LastCalledTime = 0.0f;
        float deathTime = 0.0f;
    };
    struct HandleBotRespwanRequest {
        bm::Entity SourceConnection;
        bm::FixedString64Bytes BotName;
        bm::FixedString64Bytes BotId;
        bool IsThisBot = false;
        bool IsActive = false;
        int32_t NetworkId = 0;
    };
    struct BotSpawnTimer {
        float TimeSinceLastSpawn = 0.0f;
    };
    struct TimerTag {};
    using JoinRequestAccepted = ServerGameSystem_JoinRequestAccepted;
    using PlayerQueueIndexUpdate = ServerGameSystem_PlayerQueueIndexUpdate;

    static constexpr int kBotTableSize = 20;
    static constexpr int kConnectionMapCapacity = 300;
    static constexpr int kFirstBotNetworkId = 1000;
    // A carried-over kill count comes from the client; anything outside this is not a real score.
    static constexpr int32_t kMaxCarriedKillCount = 100000;
    static constexpr float kPlayerCountReportSeconds = 2.0f;
    static constexpr float kBotReportSeconds = 10.0f;
    // Queue positions that have not changed are repeated at most this often.
    static constexpr double kQueueMessageRepeatSeconds = 1.0;

    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::PredictedSimulationSystemGroup>().OrderFirst().RunsIn(bm::WorldFlags::Server);
    }
    void OnCreate() override;
    void OnUpdate() override;
    void OnDestroy() override;

    static int GetBotVisualIndex(int botIndex);

private:
    // Part of the join and spawn steps
    void UpdateSingletonConfig(Singleton& singleton);
    void BuildConnectionEntityMap(Singleton& singleton);
    void HandleAcceptJoinsOncePendingScenesAreLoaded(Singleton& singleton);
    void HandleJoinRequests(Singleton& singleton, const GameResources& resources);
    void HandlePlayerRoleChangeRequest(Singleton& singleton);
    void HandlePendingJoinClientTimeout(const GameResources& resources);

    void HandleSpawnCharacter(Singleton& singleton, const GameResources& resources, bm::Entity gameResourceEntity);
    void HandleRespawnRequest(Singleton& singleton);
    void HandleQueue(Singleton& singleton);
    void HandleTimerQueue(Singleton& singleton);
    void ProcessQueue(Singleton& singleton);
    void ProcessTimerQueue(Singleton& singleton);
    bool CheckForPlayerDeathOrQuit();
    int GetActivePlayerCount();

    void HandleDisconnect(Singleton& singleton);
    int GetActivePlayerCount_WithoutBOT();
    // GetActivePlayerCount_WithoutBOT() > 0, stopping at the first chunk with a human in it.
    bool HasHumanPlayer();

    void HandleBotRespawnRequest(Singleton& singleton);
    void SpawnBots(Singleton& singleton, const GameResources& resources);
    NavAgentDifficultyComponent GiveCurrentBotDifficulty(Singleton& singleton);
    void HandleBotStopWatchTimer();
    void UpdatePlayerCount(Singleton& singleton);
    void HandlePlayerPersistantData();

    // Helpers shared by the steps.
    bm::EntityCommandBuffer& CreateCommandBuffer();
    // Sends a queue position unless the same one went to that connection less than a second ago.
    void SendQueuePosition(bm::EntityCommandBuffer& ecb, bm::Entity connection, int32_t index, float delay);
    bool IsBot(bm::Entity connection);
    void CleanUpEndedConnection(Singleton& singleton, bm::EntityCommandBuffer& ecb, bm::Entity connection);
    // Whether the connection already waits for, or has, a character, so a respawn would make a second.
    bool IsWaitingOrPlaying(const Singleton& singleton, bm::Entity connection);
    bool HasLiveCharacter(bm::Entity connection);
    // The map this server plays: the dedicated-server start's resource, else the map whose scene
    // this world loaded, else the game-service resource read from disk.
    std::optional<Map> CurrentMap();
    int CharacterLookCount(bm::Entity gameResourceEntity);

    ConnectionMap connectionEntityMap_;
    // What the map was last built from, in query order, and whether it was written since.
    std::vector<std::pair<bm::Entity, int32_t>> connectionMapSource_;
    size_t connectionMapSize_ = 0;
    bool connectionMapTouched_ = false;
    EntityList playerQueue_;
    EntityList playerTimerQueue_;
    EntityList fastPassPlayerQueue_;
    EntityList fastPassPlayerTimerQueue_;
    std::vector<int32_t> usedSpawnPoints_;
    std::array<bm::FixedString64Bytes, kBotTableSize> BotNames{};
    std::array<bm::FixedString64Bytes, kBotTableSize> BotIds{};

    struct QueueMessage {
        int32_t Index = 0;
        float Delay = 0.0f;
        double SentAt = 0.0;
    };
    std::unordered_map<bm::Entity, QueueMessage> lastQueueMessages_;
    std::vector<bm::Entity> joinedThisUpdate_;
    std::vector<uint8_t> botReports_;  // by index in the bot query: reports due this update
    // Requests handled and queued for destruction. The buffer plays back once a frame while
    // this system runs once a tick, so a frame that catches up several ticks would otherwise
    // handle the same join or spawn again on every tick.
    std::vector<bm::Entity> consumedRequests_;
    bool Consumed(bm::Entity request) const;
    void Consume(bm::EntityCommandBuffer& ecb, bm::Entity request);
    std::optional<Map> loadedSceneMap_;
    std::optional<Map> resourceMap_;
    bool resourceMapLoaded_ = false;
    bool missingSpawnPointsLogged_ = false;
    bm::Random random_{0x5EB07u};
};

BM_COMPONENT(ServerGameSystem::Singleton, BM_FIELD(RequestingDisconnect), BM_FIELD(AcceptJoins),
             BM_FIELD(DisconnectionFramesCounter), BM_FIELD(MaxBotCount), BM_FIELD(CurrentBotCount),
             BM_FIELD(EasyBotCount), BM_FIELD(MediumBotCount), BM_FIELD(HardBotCount), BM_FIELD(MaxPlayerAllowed),
             BM_FIELD(DelayBetweenPlayers), BM_FIELD(AlternateAdd), BM_FIELD(IsQueueProcessing),
             BM_FIELD(IsTimerQueueProcessing), BM_FIELD(gameResourceEntity), BM_FIELD(PlayerCountUpdateTimer));
BM_COMPONENT(ServerGameSystem::AcceptJoinsOnceScenesLoadedRequest, BM_FIELD(PendingSceneLoadRequest));
BM_COMPONENT(ServerGameSystem::PendingClient, BM_FIELD(TimeConnected), BM_FIELD(IsJoining));
BM_COMPONENT(ServerGameSystem::JoinedClient, BM_FIELD(PlayerEntity));
BM_COMPONENT_EX(ServerGameSystem::ClientOwnedEntities, ::bm::Buffer() | ::bm::Cleanup(), BM_FIELD(Entity),
                BM_FIELD(UASId));
BM_COMPONENT(ServerGameSystem::CharacterSpawnRequest, BM_FIELD(ForConnection), BM_FIELD(Delay));
BM_COMPONENT(ServerGameSystem::DisconnectRequest);
BM_COMPONENT(ServerGameSystem::BotComponent, BM_FIELD(BotName), BM_FIELD(BotId), BM_FIELD(IsThisBot),
             BM_FIELD(IsActive), BM_FIELD(NetworkId), BM_FIELD(BotStopWatchTimer), BM_FIELD(LastCalledTime),
             BM_FIELD(deathTime));
BM_COMPONENT(ServerGameSystem::HandleBotRespwanRequest, BM_FIELD(SourceConnection), BM_FIELD(BotName),
             BM_FIELD(BotId), BM_FIELD(IsThisBot), BM_FIELD(IsActive), BM_FIELD(NetworkId));
BM_COMPONENT(ServerGameSystem::BotSpawnTimer, BM_FIELD(TimeSinceLastSpawn));
BM_COMPONENT(ServerGameSystem::TimerTag);

}  // namespace game
