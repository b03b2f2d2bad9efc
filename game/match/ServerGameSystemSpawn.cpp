// Server match loop: the spawn queues with their positions and delays, respawn requests, and the
// spawn of a character with its camera, weapon and grenade at the map's next spawn point.
#include "engine/core/Log.h"
#include "engine/ecs/EntityCommandBufferSystem.h"
#include "engine/ecs/BeginInitializationEntityCommandBufferSystem.h"
#include "engine/ecs/EndInitializationEntityCommandBufferSystem.h"
#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/EndSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/BeginPresentationEntityCommandBufferSystem.h"
#include "engine/ecs/Transforms.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/NetworkStreamConnection.h"
#include "engine/net/RpcCommandRequest.h"
#include "game/common/GameResourcesWeapon.h"
#include "game/common/PlayerVisuals.h"
#include "game/match/ClientGameSystem_RespawnRequest.h"
#include "game/match/EntityLists.h"
#include "game/player/Health.h"
#include "game/match/ServerGameSystem.h"
#include "game/online/ServerMatchServices.h"
#include "game/player/CharacterViewSetupTag.h"
#include "game/player/OwningPlayer.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/weapons/ActiveWeapon.h"
#include "game/world/NavAgentComponent.h"
#include "game/world/SpawnPoint.h"

#include <algorithm>

namespace game {

// Moves a connection from a waiting queue to a spawned character. ProcessQueue gives waiting
// connections a CharacterSpawnRequest with a delay and moves them to the matching timer queue;
// HandleSpawnCharacter counts the delay down, spawns the character and takes the connection off
// the timer queue. HandleRespawnRequest feeds PlayerQueue when a joined player without a live
// character asks to return. The queues live in the singleton and change at once, while entities
// appear only when the command buffer plays back, so a pending request counts as an active player
// until its character exists.
int ServerGameSystem::GetActivePlayerCount() {
    return Query<const CharacterSpawnRequest>().CalculateEntityCount() +
           Query<const ThirdPersonCharacterComponent>().CalculateEntityCount();
}

// The presence test comes first because a connection need not have a BotComponent; without one it
// counts as human.
bool ServerGameSystem::IsBot(bm::Entity connection) {
    bm::World& world = GetWorld();
    return world.HasComponent<BotComponent>(connection) && world.GetComponent<BotComponent>(connection).IsThisBot;
}

void ServerGameSystem::SendQueuePosition(bm::EntityCommandBuffer& ecb, bm::Entity connection, int32_t index, float delay) {
    // The queue is processed every tick; only news goes out on the reliable channel.
    const double now = GetWorld().Time().ElapsedTime;
    // A message is dropped only if place and delay both match the last one and the repeat time has
    // not passed. Place 3 reported again on the next tick is dropped, but a move to place 2 goes
    // out immediately. The exact float comparison works because an unchanged place gives the same
    // sum each time.
    const auto it = lastQueueMessages_.find(connection);
    if (it != lastQueueMessages_.end() && it->second.Index == index && it->second.Delay == delay &&
        now - it->second.SentAt < kQueueMessageRepeatSeconds) {
        return;
    }
    // The entry outlives the wait unless it is erased, which HandleSpawnCharacter and
    // CleanUpEndedConnection both do; otherwise the first message of a later wait could be taken
    // for a repeat.
    lastQueueMessages_[connection] = QueueMessage{index, delay, now};
    const bm::Entity message = ecb.CreateEntity();
    ecb.AddComponent(message, PlayerQueueIndexUpdate{index, delay});
    ecb.AddComponent(message, bm::SendRpcCommandRequest{connection});
}

void ServerGameSystem::HandleQueue(Singleton& singleton) {
    if (singleton.PlayerQueue->empty() && singleton.FastPass_PlayerQueue->empty()) return;
    if (singleton.IsQueueProcessing) return;
    // ProcessQueue clears this flag as its last step. A new early return in there would leave it
    // set, and the queues would not be processed again.
    singleton.IsQueueProcessing = true;
    ProcessQueue(singleton);
}

// Same guard as in HandleQueue, with its own flag, which ProcessTimerQueue clears at its end.
void ServerGameSystem::HandleTimerQueue(Singleton& singleton) {
    if (singleton.Player_TimerQueue->empty() && singleton.FastPass_Player_TimerQueue->empty()) return;
    if (singleton.IsTimerQueueProcessing) return;
    singleton.IsTimerQueueProcessing = true;
    ProcessTimerQueue(singleton);
}

// Looks at connection states only: it is true while a Disconnected connection still has its
// ClientOwnedEntities, that is, until its clean-up has played back. A dead character whose player
// is still connected does not make it true.
bool ServerGameSystem::CheckForPlayerDeathOrQuit() {
    bool found = false;
    Query<const bm::ConnectionState, const ClientOwnedEntities>().ForEach([&found](const bm::ConnectionState& state) {
        if (found || state.CurrentState != bm::ConnectionState::State::Disconnected) return;
        found = true;
    });
    if (found) bm::Log::Info("[Server Game System] Dead Player Found !!!");
    return found;
}

void ServerGameSystem::ProcessQueue(Singleton& singleton) {
    auto& ecb = CreateCommandBuffer();
    // Both sizes are taken before either pass, so each pass judges whether the other queue is
    // waiting by the state at the start of the call.
    const size_t joinCount = singleton.FastPass_PlayerQueue->size();
    const size_t respawnCount = singleton.PlayerQueue->size();
    // Spawn requests made here land at the next playback, so the count holds for the whole pass.
    const int activeCount = GetActivePlayerCount();

    // One pass over a queue; `otherWaiting` and `takeTurn` decide who gets a freed place on a full
    // server: the head of this queue when the other one is empty or it is this queue's turn.
    const auto pass = [&](EntityList& queue, EntityList& timerQueue, size_t count, bool otherWaiting, bool turnIfAlternate) {
        // Places continue after the connections already scheduled. With two entries in the timer
        // queue and DelayBetweenPlayers at 5, the first one waiting gets place 3 and delay 8, the
        // next place 4 and delay 9. The size is read once, so entries pushed below do not shift
        // the numbering.
        int32_t position = static_cast<int32_t>(timerQueue.size()) + 1;
        for (size_t i = 0; i < count && i < queue.size(); ++i) {
            const bm::Entity waiting = queue[i];
            // activeCount includes spawn requests still pending as well as existing characters, so
            // places already promised are taken into account.
            const bool hasRoom = activeCount < singleton.MaxPlayerAllowed;
            bm::Log::Info("[Server Game System] activePlayerCount : {0} => {1}", activeCount, hasRoom ? "True" : "False");
            const float delay = static_cast<float>(position + singleton.DelayBetweenPlayers);
            if (!IsBot(waiting)) SendQueuePosition(ecb, waiting, position, delay);
            if (hasRoom) {
                ecb.AddComponent(ecb.CreateEntity(), CharacterSpawnRequest{waiting, delay});
                // The connection now sits in both lists until the removal after the passes; the
                // check keeps it from being scheduled twice.
                if (!Contains(timerQueue, waiting)) timerQueue.push_back(waiting);
            } else if (i == 0 && CheckForPlayerDeathOrQuit() && (!otherWaiting || singleton.AlternateAdd == turnIfAlternate)) {
                // On a full server only the head of a queue gets here, and only while an ended
                // connection awaits clean-up. The zero delay lets HandleSpawnCharacter act on the
                // request the first time it sees it.
                ecb.AddComponent(ecb.CreateEntity(), CharacterSpawnRequest{waiting, 0.0f});
                if (!Contains(timerQueue, waiting)) timerQueue.push_back(waiting);
                // False means it is PlayerQueue's turn, true FastPass_PlayerQueue's. The flag
                // flips after each place given this way, even when the other queue was empty.
                singleton.AlternateAdd = !singleton.AlternateAdd;
            }
            ++position;
        }
    };
    if (respawnCount > 0) pass(*singleton.PlayerQueue, *singleton.Player_TimerQueue, respawnCount, joinCount > 0, false);
    if (joinCount > 0) pass(*singleton.FastPass_PlayerQueue, *singleton.FastPass_Player_TimerQueue, joinCount, respawnCount > 0, true);

    // Scheduled connections leave the waiting queues only now, because the passes index into those
    // queues and a removal midway would make them skip the next entry.
    for (const bm::Entity scheduled : *singleton.Player_TimerQueue) RemoveFirst(*singleton.PlayerQueue, scheduled);
    for (const bm::Entity scheduled : *singleton.FastPass_Player_TimerQueue) RemoveFirst(*singleton.FastPass_PlayerQueue, scheduled);
    singleton.IsQueueProcessing = false;
}

// Only tells scheduled players where they stand. It changes neither the timer queues nor the
// delays in the spawn requests.
void ServerGameSystem::ProcessTimerQueue(Singleton& singleton) {
    auto& ecb = CreateCommandBuffer();
    const auto pass = [&](const EntityList& timerQueue) {
        const size_t count = timerQueue.size();
        for (size_t i = 0; i < count; ++i) {
            const bm::Entity scheduled = timerQueue[i];
            // A skipped bot still takes up a place, so a human behind two bots is told place 3.
            if (IsBot(scheduled)) continue;
            const int32_t index = static_cast<int32_t>(i);
            // The place counts from one but the delay uses the zero-based index: at i = 2 with
            // DelayBetweenPlayers at 5, the message says place 3 and delay 7.
            SendQueuePosition(ecb, scheduled, index + 1, static_cast<float>(index + singleton.DelayBetweenPlayers));
        }
    };
    pass(*singleton.FastPass_Player_TimerQueue);
    pass(*singleton.Player_TimerQueue);
    singleton.IsTimerQueueProcessing = false;
}

// Goes through the spawn requests once per call. A request stays in the world while its delay runs
// or while a spawn point or template is lacking, and is consumed when it leads to a spawn or its
// connection or player no longer qualifies.
void ServerGameSystem::HandleSpawnCharacter(Singleton& singleton, const GameResources& resources, bm::Entity gameResourceEntity) {
    bm::World& world = GetWorld();
    const bm::EntityQuery requests = Query<CharacterSpawnRequest>();
    if (requests.IsEmpty()) return;
    auto& ecb = CreateCommandBuffer();

    const std::optional<Map> map = CurrentMap();
    std::vector<bm::float3> spawnPositions;
    Query<const SpawnPoint, const bm::LocalToWorld>().ForEach([&](const SpawnPoint& point, const bm::LocalToWorld& pose) {
        // While the current map is not known, the spawn points of every map are accepted.
        if (!map || point.map == *map) spawnPositions.push_back(pose.Position());
    });
    // Re-arms the error below, so it is logged once for each stretch without spawn points instead
    // of on every tick.
    if (!spawnPositions.empty()) missingSpawnPointsLogged_ = false;

    // Entry 0 of the buffer is the human weapon and entry 1 the bot weapon. A shorter buffer
    // leaves the handle null, and the character then spawns without a weapon.
    bm::Entity humanWeapon, botWeapon;
    if (world.HasBuffer<GameResourcesWeapon>(gameResourceEntity)) {
        const auto weapons = world.GetBuffer<GameResourcesWeapon>(gameResourceEntity);
        if (weapons.Length() > 0) humanWeapon = weapons[0].WeaponPrefab;
        if (weapons.Length() > 1) botWeapon = weapons[1].WeaponPrefab;
    }
    bm::Entity characterTemplate;
    if (world.HasBuffer<PlayerVisuals>(gameResourceEntity)) {
        const auto visuals = world.GetBuffer<PlayerVisuals>(gameResourceEntity);
        if (visuals.Length() > 0) characterTemplate = visuals[0].PlayerVisual;
    }

    const float deltaTime = world.Time().DeltaTime;
    const auto elapsed = static_cast<float>(world.Time().ElapsedTime);
    for (const bm::Entity requestEntity : requests.ToEntityArray()) {
        if (Consumed(requestEntity)) continue;
        CharacterSpawnRequest& request = world.GetComponentRW<CharacterSpawnRequest>(requestEntity);
        // Counts down in the stored component, so the remainder carries over to the next tick. A
        // delay of 0.05 with ticks of 0.02 goes to 0.03, 0.01 and -0.01, and the fourth tick
        // spawns.
        if (request.Delay > 0.0f) {
            request.Delay -= deltaTime;
            continue;
        }
        bm::Log::Info("[BotRespwan] CharacterSpawnRequest {0} Delay: {1} Index: {2}", request.ForConnection.Index, request.Delay,
                      singleton.CurrentBotCount);
        const bm::Entity connection = request.ForConnection;
        const bool qualifies = world.Exists(connection) &&
                               (IsBot(connection) || (world.HasComponent<bm::NetworkId>(connection) &&
                                                      world.HasComponent<JoinedClient>(connection)));
        // Bots need NetworkId and JoinedClient too, since both are read below without a further
        // check. A request whose connection has ended is consumed here.
        if (!qualifies || !world.HasComponent<bm::NetworkId>(connection) || !world.HasComponent<JoinedClient>(connection)) {
            Consume(ecb, requestEntity);
            continue;
        }
        if (spawnPositions.empty() || characterTemplate.IsNull()) {
            // Without a place or a template the player keeps waiting rather than being dropped.
            if (!missingSpawnPointsLogged_) {
                bm::Log::Error("[Server] No spawn point or character template for map {0}: spawn requests wait",
                               map ? MapName(*map) : std::string_view("unknown"));
                missingSpawnPointsLogged_ = true;
            }
            continue;
        }
        const int32_t networkId = world.GetComponent<bm::NetworkId>(connection).Value;
        const bm::Entity player = world.GetComponent<JoinedClient>(connection).PlayerEntity;

        // Despite its name, the list holds the spawn indexes not yet used in this round. With
        // three points the spawns go to 0, 1, 2 and then 0 again, across calls, because the list
        // lives in the singleton.
        std::vector<int32_t>& unused = *singleton.usedSpawnPoints;
        // A front index beyond the current points means the list was built for a larger set.
        // Indexes are added in ascending order, so testing the front before each use is enough to
        // keep the lookup below in range.
        if (unused.empty() || unused.front() >= static_cast<int32_t>(spawnPositions.size())) {
            unused.clear();
            for (int32_t i = 0; i < static_cast<int32_t>(spawnPositions.size()); ++i) unused.push_back(i);
        }
        const int32_t spawnIndex = unused.front();
        unused.erase(unused.begin());
        const bm::float3 position = spawnPositions[static_cast<size_t>(spawnIndex)];

        if (!world.HasComponent<ThirdPersonPlayer>(player)) {
            Consume(ecb, requestEntity);
            continue;
        }
        ThirdPersonPlayer playerValue = world.GetComponent<ThirdPersonPlayer>(player);
        const bm::FixedString128Bytes ownerId(playerValue.PlayerId.View());
        // From here on the network id range decides what is a bot, not the BotComponent that IsBot
        // reads.
        const bool isBot = networkId >= kFirstBotNetworkId;

        // The character does not exist in the world before playback, so everything attached to it
        // or pointing at it is recorded in this same buffer.
        const bm::Entity character = ecb.Instantiate(characterTemplate);
        ecb.AddComponent(character, bm::GhostOwner{networkId});
        ecb.AddComponent(character, bm::LocalTransform::FromPosition(position));
        ecb.AddComponent(character, OwningPlayer{player});
        // This list is what CleanUpEndedConnection destroys when the connection ends, and the id
        // in its first entry is how HandleDisconnect names the player.
        ecb.AppendToBuffer(connection, ClientOwnedEntities{character, ownerId});

        if (isBot) {
            BotComponent bot;
            bot.BotName = playerValue.PlayerName;
            bot.BotId = playerValue.PlayerId;
            bot.IsThisBot = true;
            bot.IsActive = true;
            bot.NetworkId = networkId;
            ecb.AddComponent(character, bot);
            if (world.HasComponent<NavAgentComponent>(player)) {
                NavAgentComponent agent = world.GetComponent<NavAgentComponent>(player);
                // Puts the first path search one interval after the spawn: at elapsed time 100
                // with an interval of 0.5, it is due at 100.5.
                agent.nextPathCalculateTime = agent.pathFindInterval + elapsed;
                agent.justSpawn = true;
                ecb.SetComponent(player, agent);
            }
        }
        playerValue.ControlledCharacter = character;

        bm::Entity camera = playerValue.ControlledCamera;
        // The camera is made on the first spawn only. A respawn finds it in ControlledCamera and
        // uses it for the new character.
        if (camera.IsNull()) {
            camera = ecb.Instantiate(resources.OrbitCameraGhost);
            ecb.AddComponent(camera, bm::GhostOwner{networkId});
            ecb.AddComponent(camera, OwningPlayer{player});
            ecb.AppendToBuffer(connection, ClientOwnedEntities{camera, ownerId});
            playerValue.ControlledCamera = camera;
        }
        ecb.AddComponent(character, CharacterViewSetupTag{camera});
        // playerValue is a local copy, so it is written back only after both the character and the
        // camera are set in it.
        ecb.SetComponent(player, playerValue);

        const bm::Entity weaponTemplate = isBot ? botWeapon : humanWeapon;
        bm::Entity weapon;
        if (!weaponTemplate.IsNull()) {
            weapon = ecb.Instantiate(weaponTemplate);
            ecb.AddComponent(weapon, bm::GhostOwner{networkId});
        }
        if (isBot) {
            // The third value is the weapon's index in the GameResourcesWeapon buffer: 1 for bots
            // here, 0 for humans below. Bots get no grenade.
            ecb.AddComponent(character, ActiveWeapon{weapon, bm::Entity::Null, 1u, bm::Entity::Null});
        } else {
            const bm::Entity grenade = ecb.Instantiate(resources.GrenadeGhost);
            ecb.AddComponent(grenade, bm::GhostOwner{networkId});
            ecb.AddComponent(character, ActiveWeapon{weapon, grenade, 0u, bm::Entity::Null});
        }

        bm::Log::Info("[Server] Character spawned for {0} (network id {1}) at spawn point {2}", playerValue.PlayerName.View(),
                      networkId, spawnIndex);
        // The connection leaves the timer queue before HandleQueue runs, so the places computed
        // there no longer count it. Its spawn request still exists at that point, so the player
        // still counts as active.
        if (!RemoveFirst(*singleton.Player_TimerQueue, connection)) RemoveFirst(*singleton.FastPass_Player_TimerQueue, connection);
        lastQueueMessages_.erase(connection);
        HandleQueue(singleton);
        Consume(ecb, requestEntity);
    }
}

bool ServerGameSystem::IsWaitingOrPlaying(const Singleton& singleton, bm::Entity connection) {
    if (Contains(*singleton.PlayerQueue, connection) || Contains(*singleton.Player_TimerQueue, connection) ||
        Contains(*singleton.FastPass_PlayerQueue, connection) || Contains(*singleton.FastPass_Player_TimerQueue, connection)) {
        return true;
    }
    // Covers the gap after HandleSpawnCharacter has taken the connection off the timer queue but
    // before playback makes the character visible.
    bool pending = false;
    Query<const CharacterSpawnRequest>().ForEach([&](const CharacterSpawnRequest& request) {
        pending = pending || request.ForConnection == connection;
    });
    if (pending) return true;
    return HasLiveCharacter(connection);
}

// Follows the connection to its player and on to the controlled character. A missing link gives
// false, and so does a character without Health.
bool ServerGameSystem::HasLiveCharacter(bm::Entity connection) {
    bm::World& world = GetWorld();
    if (!world.HasComponent<JoinedClient>(connection)) return false;
    const bm::Entity player = world.GetComponent<JoinedClient>(connection).PlayerEntity;
    if (!world.HasComponent<ThirdPersonPlayer>(player)) return false;
    const bm::Entity character = world.GetComponent<ThirdPersonPlayer>(player).ControlledCharacter;
    return world.Exists(character) && world.HasComponent<Health>(character) && !world.GetComponent<Health>(character).IsDead();
}

void ServerGameSystem::HandleRespawnRequest(Singleton& singleton) {
    bm::World& world = GetWorld();
    const bm::EntityQuery requests = Query<const ClientGameSystem_RespawnRequest, const bm::ReceiveRpcCommandRequest>();
    if (requests.IsEmpty()) return;
    auto& ecb = CreateCommandBuffer();
    for (const bm::Entity requestEntity : requests.ToEntityArray()) {
        if (Consumed(requestEntity)) continue;
        const bm::Entity connection = world.GetComponent<bm::ReceiveRpcCommandRequest>(requestEntity).SourceConnection;
        if (!world.Exists(connection) || !world.HasComponent<bm::NetworkId>(connection)) continue;
        // Consumed before the remaining checks, so a refused request is not tried again on the
        // next tick.
        Consume(ecb, requestEntity);
        // Only a joined player without a live character, and not already on its way back, respawns.
        if (!world.HasComponent<JoinedClient>(connection) || IsWaitingOrPlaying(singleton, connection)) continue;
        // The push takes effect at once, so a second request from the same connection in this loop
        // is refused by IsWaitingOrPlaying.
        singleton.PlayerQueue->push_back(connection);
        // The entry to drop is the one this connection joined with, whatever the message says.
        std::string ownerId;
        if (world.HasBuffer<ClientOwnedEntities>(connection)) {
            const auto owned = world.GetBuffer<ClientOwnedEntities>(connection);
            if (owned.Length() > 0) ownerId = owned[0].UASId.ToString();
        }
        if (ServerMatchServices* services = ServerMatchServices::Instance()) {
            services->HandlePlayerCountAndInGameLeaderboard(ownerId);
        }
        // Processing the queues right away records the player's place message, and possibly the
        // spawn request, in this same call.
        HandleQueue(singleton);
        HandleTimerQueue(singleton);
    }
}

}  // namespace game
