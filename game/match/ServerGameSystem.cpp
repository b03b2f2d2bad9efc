// Server match loop: creation, the update order, the configuration hand-over, the network-id map,
// accepting joins once the map scene is in, join requests, role changes and the join time-out.
#include "game/match/ServerGameSystem.h"
#include "engine/content/SceneReference.h"
#include "game/match/EntityLists.h"

#include "engine/core/Log.h"
#include "engine/ecs/EntityCommandBufferSystem.h"
#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/NetworkStreamConnection.h"
#include "engine/net/RpcCommandRequest.h"
#include "game/common/GameSceneBuffer.h"
#include "game/common/PlayerVisuals.h"
#include "game/match/ClientGameSystem_JoinRequest.h"
#include "game/match/ClientGameSystem_PlayerRoleChangeRequest.h"
#include "game/online/GameHostingServerEvents.h"
#include "game/online/GameServerInfo_Data.h"
#include "game/online/HostedGameInfo.h"
#include "game/player/CharacterVisualEntityBuffer.h"
#include "game/player/PlayerPersistedDataComponent.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/world/ChangeMaterialProperty.h"
#include "game/world/SceneLoadRequest.h"

#include <algorithm>
#include <string>

namespace game {

// Takes connections from their first appearance to a joined player, and drives the spawn and queue
// steps from one update. Changes to entities are mostly recorded in command buffers and land at a
// later playback, so queries in the same update still show the old state. The lists of consumed
// requests and of connections joined this update bridge that gap and keep work from being done
// twice. The queues and the connection map belong to this system, while others reach them through
// pointers in a singleton, which are valid from OnCreate until OnDestroy.
void ServerGameSystem::OnCreate() {
    RequireForUpdate<GameResources>();
    connectionEntityMap_.reserve(kConnectionMapCapacity);
    bm::World& world = GetWorld();
    Singleton singleton;
    // These are addresses of the system's own containers, not copies, so a change made through the
    // singleton is seen here at once.
    singleton.ConnectionEntityMap = &connectionEntityMap_;
    singleton.PlayerQueue = &playerQueue_;
    singleton.Player_TimerQueue = &playerTimerQueue_;
    singleton.FastPass_PlayerQueue = &fastPassPlayerQueue_;
    singleton.FastPass_Player_TimerQueue = &fastPassPlayerTimerQueue_;
    singleton.usedSpawnPoints = &usedSpawnPoints_;
    const bm::Entity entity = world.CreateEntity();
    world.AddComponent(entity, singleton);
    world.SetName(entity, "ServerGameSystem.Singleton");
}

void ServerGameSystem::OnDestroy() {
    // Other systems reach the lists through the singleton; they must not outlive this system.
    bm::World& world = GetWorld();
    // If the singleton is already gone there are no pointers to null, and the lists are still
    // emptied below.
    if (world.HasSingleton<Singleton>()) {
        Singleton& singleton = world.GetSingletonRW<Singleton>();
        singleton.ConnectionEntityMap = nullptr;
        singleton.PlayerQueue = nullptr;
        singleton.Player_TimerQueue = nullptr;
        singleton.FastPass_PlayerQueue = nullptr;
        singleton.FastPass_Player_TimerQueue = nullptr;
        singleton.usedSpawnPoints = nullptr;
    }
    connectionEntityMap_.clear();
    playerQueue_.clear();
    playerTimerQueue_.clear();
    fastPassPlayerQueue_.clear();
    fastPassPlayerTimerQueue_.clear();
    usedSpawnPoints_.clear();
}

// The order matters: configuration and connection map are brought up to date before the handlers
// run, and joins come before the time-out, which looks at joinedThisUpdate_ to leave out
// connections that have just joined.
void ServerGameSystem::OnUpdate() {
    bm::World& world = GetWorld();
    Singleton& singleton = world.GetSingletonRW<Singleton>();
    // Looked up once and then kept; the join steps read the map list and the character looks from
    // this entity.
    if (singleton.gameResourceEntity.IsNull()) singleton.gameResourceEntity = world.GetSingletonEntity<GameResources>();
    const GameResources resources = world.GetSingleton<GameResources>();

    UpdateSingletonConfig(singleton);
    BuildConnectionEntityMap(singleton);
    // A request is remembered until its recorded destruction has landed. After that the entry has
    // no use, and dropping it keeps the list short.
    std::erase_if(consumedRequests_, [&world](bm::Entity request) { return !world.Exists(request); });
    HandleAcceptJoinsOncePendingScenesAreLoaded(singleton);
    // A join counts as done here until its JoinedClient has landed.
    std::erase_if(joinedThisUpdate_, [&world](bm::Entity connection) {
        return !world.Exists(connection) || world.HasComponent<JoinedClient>(connection);
    });
    HandleJoinRequests(singleton, resources);
    HandlePlayerRoleChangeRequest(singleton);
    HandlePendingJoinClientTimeout(resources);
    HandleDisconnect(singleton);
    HandleSpawnCharacter(singleton, resources, singleton.gameResourceEntity);
    HandleRespawnRequest(singleton);
    HandleBotRespawnRequest(singleton);
    SpawnBots(singleton, resources);
    HandleQueue(singleton);
    HandleTimerQueue(singleton);
    HandleBotStopWatchTimer();
    UpdatePlayerCount(singleton);
    HandlePlayerPersistantData();
}

// A consumed request still turns up in queries until playback destroys it, so each handler here
// asks this before acting on one.
bool ServerGameSystem::Consumed(bm::Entity request) const {
    return std::find(consumedRequests_.begin(), consumedRequests_.end(), request) != consumedRequests_.end();
}

// Destruction and the note in consumedRequests_ belong together: with the destruction alone, the
// same request could be handled again before the playback.
void ServerGameSystem::Consume(bm::EntityCommandBuffer& ecb, bm::Entity request) {
    ecb.DestroyEntity(request);
    consumedRequests_.push_back(request);
}

// What is recorded here takes effect when the begin-simulation system plays the buffer back, not
// when it is recorded. Commands that refer to an entity made by the same buffer must stay in that
// buffer.
bm::EntityCommandBuffer& ServerGameSystem::CreateCommandBuffer() {
    return GetWorld().GetSingleton<bm::BeginSimulationEntityCommandBufferSystem::Singleton>().CreateCommandBuffer();
}

// The configuration is handed over through the DataUpdated flag: the copy is made once per raised
// flag and the flag is lowered at the end. Without a new configuration the singleton keeps its
// values.
void ServerGameSystem::UpdateSingletonConfig(Singleton& singleton) {
    ChangeMaterialProperty* dayNight = ChangeMaterialProperty::Instance;
    if (dayNight == nullptr || !dayNight->DataUpdated) return;
    const CloudCodeUtils::CloudCodeResponse_ServerGameConfig& config = dayNight->m_GameConfigRef;
    // A negative count becomes 0, so -3 means no bots.
    singleton.MaxBotCount = std::max(0, config.maxBotCount);
    // The player limit is optional in the configuration; when it is absent the previous limit
    // stays.
    if (config.hasMaxPlayerAllowed) singleton.MaxPlayerAllowed = config.maxPlayerAllowed;
    singleton.DelayBetweenPlayers = config.delayBetweenPlayers;
    // The tables hold kBotTableSize bots; entries past them are not kept.
    const size_t kept = std::min(config.botConfig.size(), BotNames.size());
    if (config.botConfig.size() > kept) {
        bm::Log::Warning("[Server] [Bot] The server configuration lists {0} bots; only the first {1} are kept",
                         config.botConfig.size(), kept);
    }
    // Writes just the first kept slots. A list of 3 bots fills slots 0 to 2 and leaves the later
    // ones as they were.
    for (size_t i = 0; i < kept; ++i) {
        BotNames[i] = bm::FixedString64Bytes(config.botConfig[i].botName);
        BotIds[i] = bm::FixedString64Bytes(config.botConfig[i].botID);
    }
    dayNight->DataUpdated = false;
}

// Maps each network id to its connection entity. The pairs used for the last build are kept in
// connectionMapSource_ and compared with the present ones, so an unchanged set of connections
// costs one walk and no allocation.
void ServerGameSystem::BuildConnectionEntityMap(Singleton& singleton) {
    ConnectionMap& map = *singleton.ConnectionEntityMap;
    const bm::EntityQuery connections = Query<const bm::NetworkId>();
    // The map is a function of the connections in query order. Connections come and go far less
    // often than this runs, and a rebuild allocates a node per connection: rebuild only when that
    // sequence changed or the map was written since.
    size_t count = 0;
    // A key added from outside shows in the size; this system's own placeholders set the flag.
    bool same = !connectionMapTouched_ && map.size() == connectionMapSize_;
    // Once a pair differs, same stays false, but count runs on to the end. The total is needed
    // below, because a connection missing from the end causes no mismatch: with (A,1),(B,2)
    // recorded and B gone, the walk matches A and ends at 1 against 2.
    connections.ForEach([&](bm::Entity entity, const bm::NetworkId& id) {
        if (same) same = count < connectionMapSource_.size() && connectionMapSource_[count] == std::pair{entity, id.Value};
        ++count;
    });
    if (same && count == connectionMapSource_.size()) return;
    map.clear();
    connectionMapSource_.clear();
    connections.ForEach([&](bm::Entity entity, const bm::NetworkId& id) {
        // try_emplace leaves an existing key alone, so if two connections carried the same id the
        // first in query order would keep it.
        map.try_emplace(id.Value, entity);
        connectionMapSource_.emplace_back(entity, id.Value);
    });
    // The size is taken from the map and not from the source list. With a repeated id the map
    // holds fewer entries than the list, and comparing against the list's length would force a
    // rebuild on every update.
    connectionMapSize_ = map.size();
    connectionMapTouched_ = false;
}

// Polls the requests that wait for a scene load. One whose scene is not loaded yet is left
// untouched and looked at again in the next update.
void ServerGameSystem::HandleAcceptJoinsOncePendingScenesAreLoaded(Singleton& singleton) {
    bm::World& world = GetWorld();
    const auto requests = Query<const AcceptJoinsOnceScenesLoadedRequest>().ToEntityArray();
    if (requests.empty()) return;
    auto& ecb = CreateCommandBuffer();
    for (const bm::Entity request : requests) {
        if (Consumed(request)) continue;
        const bm::Entity pending = world.GetComponent<AcceptJoinsOnceScenesLoadedRequest>(request).PendingSceneLoadRequest;
        if (!world.Exists(pending) || !world.HasComponent<SceneLoadRequest>(pending)) continue;
        if (!world.GetComponent<SceneLoadRequest>(pending).IsLoaded) continue;
        // Remember which map this world loaded: only that map's spawn points exist here.
        if (world.HasBuffer<SceneIdentifier>(pending) && !singleton.gameResourceEntity.IsNull() &&
            world.HasBuffer<GameSceneBuffer>(singleton.gameResourceEntity)) {
            const auto scenes = world.GetBuffer<SceneIdentifier>(pending);
            const auto maps = world.GetBuffer<GameSceneBuffer>(singleton.gameResourceEntity);
            // The position in the resource's map list decides the map: with maps X, Y, Z and a
            // loaded scene Y, m is 1 and MapFromIndex(1) is stored. The outer loop stops once a
            // map is known, so a map found earlier is not replaced by a later load.
            for (int m = 0; m < maps.Length() && !loadedSceneMap_; ++m) {
                for (int s = 0; s < scenes.Length(); ++s) {
                    if (scenes[s].SceneReference == maps[m].GameScene) loadedSceneMap_ = MapFromIndex(m);
                }
            }
        }
        // Opens the gate that HandlePlayerRoleChangeRequest checks.
        singleton.AcceptJoins = true;
        ecb.DestroyEntity(pending);
        Consume(ecb, request);
        bm::Log::Info("[Server] AcceptJoins : {0}", singleton.AcceptJoins ? "True" : "False");
    }
}

// Counts the looks on the first entry of the visuals list. When a buffer on the way is missing or
// empty the answer is 0, and the join code then falls back to look 0 for any index it is given.
int ServerGameSystem::CharacterLookCount(bm::Entity gameResourceEntity) {
    bm::World& world = GetWorld();
    if (!world.HasBuffer<PlayerVisuals>(gameResourceEntity)) return 0;
    const auto visuals = world.GetBuffer<PlayerVisuals>(gameResourceEntity);
    if (visuals.Length() == 0) return 0;
    const bm::Entity character = visuals[0].PlayerVisual;
    if (!world.HasBuffer<CharacterVisualEntityBuffer>(character)) return 0;
    return world.GetBuffer<CharacterVisualEntityBuffer>(character).Length();
}

// Turns each valid request into a player entity, its link to the connection and an answer to the
// client. Nearly all of it is recorded in one command buffer, so the parts of a join land together
// at playback.
void ServerGameSystem::HandleJoinRequests(Singleton& singleton, const GameResources& resources) {
    bm::World& world = GetWorld();
    const bm::EntityQuery requests = Query<const ClientGameSystem_JoinRequest, const bm::ReceiveRpcCommandRequest>();
    if (requests.IsEmpty()) return;
    auto& ecb = CreateCommandBuffer();
    const int lookCount = CharacterLookCount(singleton.gameResourceEntity);
    // JoinedClient lands only at the next playback, so a second request in the same update
    // would otherwise pass the check below.
    std::vector<bm::Entity>& joinedThisUpdate = joinedThisUpdate_;
    // Walks an array taken beforehand, because the loop creates answer entities directly in the
    // world.
    for (const bm::Entity requestEntity : requests.ToEntityArray()) {
        if (Consumed(requestEntity)) continue;
        const ClientGameSystem_JoinRequest join = world.GetComponent<ClientGameSystem_JoinRequest>(requestEntity);
        const bm::Entity connection = world.GetComponent<bm::ReceiveRpcCommandRequest>(requestEntity).SourceConnection;
        // The request is dropped when its connection is gone, has no network id, has already
        // joined or joined earlier in this update. It is consumed as well, or it would come back
        // in each update.
        if (!world.Exists(connection) || !world.HasComponent<bm::NetworkId>(connection) ||
            world.HasComponent<JoinedClient>(connection) || Contains(joinedThisUpdate, connection)) {
            Consume(ecb, requestEntity);
            continue;
        }
        const int32_t networkId = world.GetComponent<bm::NetworkId>(connection).Value;
        // When the connection carries a player id from its admission, the request must name the
        // same one. A mismatch ends before the connection is noted as joined, so the join time-out
        // still applies to it.
        if (world.HasComponent<bm::ConnectionPlayerId>(connection)) {
            const bm::FixedString64Bytes& admitted = world.GetComponent<bm::ConnectionPlayerId>(connection).Value;
            if (!admitted.IsEmpty() && admitted.View() != join.PlayerId.View()) {
                bm::Log::Warning("[Server] Join refused: connection {0} was admitted as player {1} but claims {2}", networkId,
                                 admitted.View(), join.PlayerId.View());
                Consume(ecb, requestEntity);
                continue;
            }
        }
        // Noted once the checks have passed, so a refused connection may send another request.
        joinedThisUpdate.push_back(connection);

        ecb.RemoveComponent<PendingClient>(connection);
        // The buffer has to be added before the append further down that puts the player into it,
        // as commands play back in the order they were recorded.
        ecb.AddBuffer<ClientOwnedEntities>(connection);

        // The entity returned here stands for one that is made at playback. It has a meaning only
        // inside this buffer, so it cannot be read through the world yet.
        const bm::Entity player = ecb.Instantiate(resources.PlayerGhost);
        ecb.AddComponent(player, bm::GhostOwner{networkId});
        // The connection's input commands land in this player's command buffer.
        ecb.AddComponent(connection, bm::CommandTarget{player});
        ecb.AppendToBuffer(connection, ClientOwnedEntities{player, bm::FixedString128Bytes(join.PlayerId.View())});

        // Starts from the prefab's value, since the new player does not exist yet to be read.
        // Fields not set below keep what the prefab has.
        ThirdPersonPlayer playerValue = world.GetComponent<ThirdPersonPlayer>(resources.PlayerGhost);
        playerValue.PlayerName = join.PlayerName;
        playerValue.PlayerId = join.PlayerId;
        // The index picks one of the character's looks; anything else shows the first.
        playerValue.PlayerVisualIndex =
            (join.PlayerVisualIndex >= 0 && join.PlayerVisualIndex < lookCount) ? join.PlayerVisualIndex : 0;
        ecb.AddComponent(player, playerValue);

        // The carried kill count is held between 0 and kMaxCarriedKillCount, so -5 becomes 0.
        PlayerPersistedDataComponent persisted{join.PersistedData.StopwatchTimer,
                                               std::clamp(join.PersistedData.KillCount, 0, kMaxCarriedKillCount)};
        ecb.AddComponent(player, persisted);

        // A player gets a request to spawn a character; a spectator gets none and waits in the
        // fast-pass queue instead. A later role change looks for this request by its connection.
        if (!join.Spectator) {
            ecb.AddComponent(ecb.CreateEntity(), CharacterSpawnRequest{connection, -1.0f});
        } else {
            singleton.FastPass_PlayerQueue->push_back(connection);
        }
        // From playback on, this component marks the connection as joined and takes over from
        // joinedThisUpdate_.
        ecb.AddComponent(connection, JoinedClient{player});

        const ChangeMaterialProperty* dayNight = ChangeMaterialProperty::Instance;
        // Without a day-night object the client is told an elapsed time of 0 and the default
        // minute length.
        const JoinRequestAccepted accepted{dayNight ? dayNight->elapsedTime : 0.0f,
                                           dayNight ? dayNight->m_DayNightCycleInfo.minuteDuration
                                                    : ChangeMaterialProperty::kDefaultMinuteDuration};
        // Created directly in the world, so the entity exists at once, while its contents and the
        // send request follow together at playback.
        const bm::Entity answer = world.CreateEntity();
        ecb.AddComponent(answer, accepted);
        ecb.AddComponent(answer, bm::SendRpcCommandRequest{connection});

        ecb.AddComponent<bm::NetworkStreamInGame>(connection);

        bm::Log::Info("[DebugLog] [Server] Player.Name : {0} and PlayerId : {1}", join.PlayerName.View(), join.PlayerId.View());
        if (GameHostingServerEvents::UserJoinedServer.HasSubscribers()) {
            GameHostingServerEvents::UserJoinedServer.Invoke(std::string(join.PlayerId.View()));
        }
        bm::Log::Info("[DebugLog] [Server] User Joined Event Invoked Successfully");
        // Runs inside the loop, so the queue is worked through with this connection in it before
        // the next request is taken.
        HandleQueue(singleton);
        Consume(ecb, requestEntity);
    }
}

// Lets a joined connection without a live character ask for one, and takes it out of the waiting
// lists.
void ServerGameSystem::HandlePlayerRoleChangeRequest(Singleton& singleton) {
    // Requests are not consumed while joins are closed, so they wait and are handled once the gate
    // opens.
    if (!singleton.AcceptJoins) return;
    bm::World& world = GetWorld();
    const bm::EntityQuery requests = Query<const ClientGameSystem_PlayerRoleChangeRequest, const bm::ReceiveRpcCommandRequest>();
    if (requests.IsEmpty()) return;
    auto& ecb = CreateCommandBuffer();
    const bm::EntityQuery spawnRequests = Query<CharacterSpawnRequest>();
    for (const bm::Entity requestEntity : requests.ToEntityArray()) {
        if (Consumed(requestEntity)) continue;
        const bm::Entity connection = world.GetComponent<bm::ReceiveRpcCommandRequest>(requestEntity).SourceConnection;
        if (world.Exists(connection) && world.HasComponent<bm::NetworkId>(connection) &&
            world.HasComponent<JoinedClient>(connection) && !HasLiveCharacter(connection)) {
            // A player who already plays asks for nothing: a second character would be made.
            bool found = false;
            // A spawn request that already waits for this connection is brought forward by setting
            // its delay to 0, rather than adding a second one that would make a second character.
            spawnRequests.ForEach([&](CharacterSpawnRequest& request) {
                if (request.ForConnection != connection) return;
                request.Delay = 0.0f;
                found = true;
            });
            if (!found) ecb.AddComponent(ecb.CreateEntity(), CharacterSpawnRequest{connection, 0.0f});
            // The fast-pass queue is searched only when the normal queue did not hold the
            // connection. The timer queues below follow the same pattern.
            if (!RemoveFirst(*singleton.PlayerQueue, connection)) RemoveFirst(*singleton.FastPass_PlayerQueue, connection);
            if (!RemoveFirst(*singleton.Player_TimerQueue, connection)) {
                RemoveFirst(*singleton.FastPass_Player_TimerQueue, connection);
            }
            HandleQueue(singleton);
            HandleTimerQueue(singleton);
        }
        // Consumed whether or not it was granted, so a request from a connection that already
        // plays is not tried again.
        Consume(ecb, requestEntity);
    }
}

// Works in three steps: give new connections their ConnectionState, mark those that have not
// joined with PendingClient, then advance the clocks of the marked ones. A mark recorded now lands
// at playback, so its clock starts in a later update.
void ServerGameSystem::HandlePendingJoinClientTimeout(const GameResources& resources) {
    bm::World& world = GetWorld();
    // Most updates have nothing to add or destroy: a command buffer is made only when needed.
    const bm::EntityQuery untracked = GetEntityQuery(bm::QueryDesc().WithAll<bm::NetworkId>().WithNone<bm::ConnectionState>());
    // The query leaves out connections that already have the component, so each is given it once.
    if (!untracked.IsEmpty()) {
        auto& ecb = CreateCommandBuffer();
        for (const bm::Entity connection : untracked.ToEntityArray()) ecb.AddComponent(connection, bm::ConnectionState{});
    }
    const bm::EntityQuery fresh =
        GetEntityQuery(bm::QueryDesc().WithAll<bm::NetworkId>().WithNone<JoinedClient>().WithNone<PendingClient>());
    if (!fresh.IsEmpty()) {
        bm::EntityCommandBuffer* ecb = nullptr;
        // A connection that joined in its first update must not be marked pending after the join.
        for (const bm::Entity connection : fresh.ToEntityArray()) {
            if (std::find(joinedThisUpdate_.begin(), joinedThisUpdate_.end(), connection) == joinedThisUpdate_.end()) {
                if (ecb == nullptr) ecb = &CreateCommandBuffer();
                ecb->AddComponent(connection, PendingClient{});
            }
        }
    }
    const bm::EntityQuery pending = GetEntityQuery(bm::QueryDesc().WithAll<bm::NetworkId>().WithAllRW<PendingClient>());
    if (!pending.IsEmpty()) {
        bm::EntityCommandBuffer* ecb = nullptr;
        const float deltaTime = world.Time().DeltaTime;
        const float timeout = resources.JoinTimeout;
        // The time must exceed the limit, not just reach it. With a limit of 10 seconds and steps
        // of 0.5, a connection is still kept after 20 steps, at 10.0, and destroyed at the 21st.
        pending.ForEach([&](bm::Entity connection, PendingClient& client) {
            client.TimeConnected += deltaTime;
            if (client.TimeConnected <= timeout) return;
            // The buffer is made at the first expired connection and shared by the others in this
            // pass.
            if (ecb == nullptr) ecb = &CreateCommandBuffer();
            ecb->DestroyEntity(connection);
        });
    }
}

// Asks the sources in order of precedence: the hosted game's information, then the map recognised
// when the scene loaded, then the game information stored as a resource.
std::optional<Map> ServerGameSystem::CurrentMap() {
    const HostedGameInfo* hosted = HostedGameInfo::Current();
    if (hosted && hosted->gameInfo) return hosted->gameInfo->Data.Map;
    if (loadedSceneMap_) return loadedSceneMap_;
    if (!resourceMapLoaded_) {
        // Set before the load, so a resource that cannot be loaded is tried once and not on each
        // call.
        resourceMapLoaded_ = true;
        if (const auto resource = GameServerInfo_Data::Load()) resourceMap_ = resource->Data.Map;
    }
    // Empty when none of the sources named a map, so callers have to check the result before using
    // it.
    return resourceMap_;
}

}  // namespace game
