// Server match loop: bots (fake connections, difficulty quotas, respawn, survival stopwatch), the
// player-count report and the kill count carried over from another server.
#include "engine/core/Log.h"
#include "engine/ecs/EntityCommandBufferSystem.h"
#include "engine/ecs/BeginInitializationEntityCommandBufferSystem.h"
#include "engine/ecs/EndInitializationEntityCommandBufferSystem.h"
#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/EndSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/BeginPresentationEntityCommandBufferSystem.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/NetworkStreamConnection.h"
#include "game/player/PlayerScore.h"
#include "game/match/ServerGameSystem.h"
#include "game/online/GameServerInfo_Data.h"
#include "game/online/ServerMatchServices.h"
#include "game/player/PlayerPersistedDataComponent.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/world/NavAgentComponent.h"
#include "game/world/WaypointBuffer.h"

#include <algorithm>
#include <atomic>
#include <limits>

namespace game {

// Runs the bot side of the server match, the periodic player-count report and the carried-over
// kill count. SpawnBots builds one bot at a time as a connection entity plus a player entity and
// asks GiveCurrentBotDifficulty for its tuning; a spawn request with a delay then leads to the
// character. Later respawns go through the same player queues as other connections. The steps
// share the counters in the singleton, and entity changes go through a command buffer, so they
// take effect only at playback, while counters and queues change at once.
int ServerGameSystem::GetBotVisualIndex(int botIndex) {
    // Bots 0 to 9 take visuals 10 to 19 and bots 10 to 14 take visuals 0 to 4, so the first 15
    // bots all differ; any other index falls back to 0.
    if (botIndex >= 0 && botIndex <= 9) return 10 + botIndex;
    if (botIndex >= 10 && botIndex <= 14) return botIndex - 10;
    return 0;
}

// Turns each request into an entry at the back of the player queue, then advances both queues so
// the bot can come back.
void ServerGameSystem::HandleBotRespawnRequest(Singleton& singleton) {
    bm::World& world = GetWorld();
    const bm::EntityQuery requests = Query<const HandleBotRespwanRequest>();
    if (requests.IsEmpty()) return;
    auto& ecb = CreateCommandBuffer();
    ServerMatchServices* services = ServerMatchServices::Instance();
    for (const bm::Entity requestEntity : requests.ToEntityArray()) {
        if (Consumed(requestEntity)) continue;
        const HandleBotRespwanRequest request = world.GetComponent<HandleBotRespwanRequest>(requestEntity);
        // Consumed before the checks below, so a request whose connection is gone or already
        // waiting is dropped, not retried.
        Consume(ecb, requestEntity);
        // A bot already on its way back (or alive) must not get a second character.
        if (!world.Exists(request.SourceConnection) || IsWaitingOrPlaying(singleton, request.SourceConnection)) continue;
        singleton.PlayerQueue->push_back(request.SourceConnection);
        if (services != nullptr) services->HandlePlayerCountAndInGameLeaderboard(request.BotId.ToString());
        // Advanced inside the loop, so the check for the next request sees the queues as this one
        // left them.
        HandleQueue(singleton);
        HandleTimerQueue(singleton);
    }
}

// Picks a difficulty by filling the easy quota first, then medium, then hard, and rolls the tuning
// values for it. Each call can use up a quota slot, so call it once per new bot. With counters at
// zero on BeachMap, twelve calls give 5 easy, 5 medium and 2 hard.
NavAgentDifficultyComponent ServerGameSystem::GiveCurrentBotDifficulty(Singleton& singleton) {
    const std::optional<Map> map = CurrentMap();
    // Unless the map is BeachMap, the easy quota covers the whole bot limit and the other levels
    // get none.
    int32_t easyQuota = singleton.MaxBotCount;
    int32_t otherQuota = 0;
    if (!map) {
        bm::Log::Warning("[Server] [Bot] The game-service resource '{0}' is missing", GameServerInfo_Data::kResourceName);
        bm::Log::Warning("[Server] [Bot] No map for '{0}' So going with all easy bots", GameServerInfo_Data::kResourceName);
    } else {
        if (*map == Map::BeachMap) {
            easyQuota = 5;
            otherQuota = 5;
        }
        bm::Log::Info("Current Map is {0} \nTotal Bots: {1}\nEasy Bots: {2}\nMedium Bots: {3}\nHard Bots: {4}", MapName(*map),
                      singleton.MaxBotCount, easyQuota, otherQuota, otherQuota);
    }

    // Stays 0 when every quota is full: a sixteenth bot on BeachMap plays as easy without being
    // counted.
    int difficulty = 0;
    if (singleton.EasyBotCount < easyQuota) {
        ++singleton.EasyBotCount;
    } else if (singleton.MediumBotCount < otherQuota) {
        ++singleton.MediumBotCount;
        difficulty = 1;
    } else if (singleton.HardBotCount < otherQuota) {
        ++singleton.HardBotCount;
        difficulty = 2;
    }

    NavAgentDifficultyComponent value;
    value.BotDifficulty = difficulty;
    value.normalMoveSpeed = 0.75f;
    value.distanceToFire = 15.0f;
    value.pathPointFollowAccuracy = 0.5f;
    switch (difficulty) {
        case 0:
            value.fireRateDelay = random_.NextFloat(0.5f, 1.0f);
            value.jumpRateDelay = random_.NextFloat(4.0f, 5.0f);
            value.canSprint = false;
            value.distanceToSprint = std::numeric_limits<float>::max();
            value.sprintMoveSpeed = 0.0f;
            value.aimAccuracy = random_.NextFloat(0.1f, 0.25f);
            break;
        case 1:
            value.fireRateDelay = random_.NextFloat(0.25f, 0.45f);
            value.jumpRateDelay = random_.NextFloat(3.0f, 4.0f);
            // Rolled once per bot, so about half of the medium bots can sprint.
            value.canSprint = random_.NextFloat(0.0f, 100.0f) > 50.0f;
            // Gives a distance between 18 and 20.
            value.distanceToSprint = random_.NextFloat(3.0f, 5.0f) + 15.0f;
            value.sprintMoveSpeed = 0.8f;
            value.aimAccuracy = random_.NextFloat(0.5f, 0.75f);
            break;
        default:
            value.fireRateDelay = random_.NextFloat(0.15f, 0.25f);
            value.jumpRateDelay = random_.NextFloat(2.0f, 3.0f);
            value.canSprint = true;
            value.distanceToSprint = random_.NextFloat(3.0f, 5.0f) + 15.0f;
            value.sprintMoveSpeed = 0.8f;
            value.aimAccuracy = random_.NextFloat(0.5f, 0.75f);
            break;
    }
    return value;
}

// Adds at most one bot per call, and none until some character exists in the world.
void ServerGameSystem::SpawnBots(Singleton& singleton, const GameResources& resources) {
    if (Query<const ThirdPersonCharacterComponent>().IsEmpty()) return;
    if (singleton.CurrentBotCount >= singleton.MaxBotCount) return;
    bm::World& world = GetWorld();
    // The count doubles as the index of the next bot, which selects its name, id, visual, network
    // id and spawn delay.
    const int botIndex = singleton.CurrentBotCount;
    const int visualIndex = std::max(GetBotVisualIndex(botIndex), 0);
    bm::Log::Info("[Server Game System] Bot Visual Index: {0}", visualIndex);

    // Bots past the configured tables have no name or id of their own.
    const bool listed = botIndex < kBotTableSize;
    const bm::FixedString64Bytes botName = listed ? BotNames[static_cast<size_t>(botIndex)] : bm::FixedString64Bytes();
    const bm::FixedString64Bytes botId = listed ? BotIds[static_cast<size_t>(botIndex)] : bm::FixedString64Bytes();
    const int32_t networkId = botIndex + kFirstBotNetworkId;

    auto& ecb = CreateCommandBuffer();
    const bm::Entity connection = ecb.CreateEntity();
    ecb.AddComponent(connection, bm::NetworkId{networkId});
    BotComponent bot;
    bot.BotName = botName;
    bot.BotId = botId;
    bot.IsThisBot = true;
    bot.IsActive = false;
    bot.NetworkId = networkId;
    ecb.AddComponent(connection, bot);
    // The buffer has to exist on the connection before the player is appended to it below.
    ecb.AddBuffer<ClientOwnedEntities>(connection);

    const bm::Entity player = ecb.Instantiate(resources.PlayerGhost);
    ecb.AddComponent(player, bm::GhostOwner{networkId});
    ecb.AppendToBuffer(connection, ClientOwnedEntities{player, bm::FixedString128Bytes(botId.View())});

    // Read from the prefab because the new instance does not exist until playback; fields not set
    // here keep the prefab's values.
    ThirdPersonPlayer playerValue = world.GetComponent<ThirdPersonPlayer>(resources.PlayerGhost);
    playerValue.PlayerName = botName;
    playerValue.PlayerId = botId;
    playerValue.PlayerVisualIndex = visualIndex;
    ecb.AddComponent(player, playerValue);
    // A separate copy from the one on the connection; a later change to one does not reach the
    // other.
    ecb.AddComponent(player, bot);
    ecb.AddComponent(player, GiveCurrentBotDifficulty(singleton));

    NavAgentComponent agent;
    agent.pathFindInterval = 1.5f;
    agent.danceCount = random_.NextInt(1, 3);
    ecb.AddComponent(player, agent);
    ecb.AddBuffer<WaypointBuffer>(player);

    // The delay staggers the spawns: bot 0 waits 1 second, bot 4 waits 5.
    ecb.AddComponent(ecb.CreateEntity(), CharacterSpawnRequest{connection, static_cast<float>(botIndex + 1)});
    ecb.AddComponent(connection, JoinedClient{player});
    ecb.AddComponent<bm::NetworkStreamInGame>(connection);

    // A placeholder until playback; the next update's rebuild puts the real entity in.
    singleton.ConnectionEntityMap->insert_or_assign(networkId, connection);
    // Marks the map as written since its last build, so an unchanged set of connections is not
    // taken as proof that the map is current.
    connectionMapTouched_ = true;
    // Raised now, not at playback, so another tick before playback creates the next bot and not
    // this one again.
    ++singleton.CurrentBotCount;
}

// Works in two passes: the parallel one advances the clocks and marks due reports, the second
// sends them.
void ServerGameSystem::HandleBotStopWatchTimer() {
    ServerMatchServices* services = ServerMatchServices::Instance();
    const float deltaTime = GetWorld().Time().DeltaTime;
    const bm::EntityQuery bots = Query<const ThirdPersonCharacterComponent, const PlayerScore, BotComponent>();
    // Each bot's clock runs on the workers; the few reports due go out below, on this thread and
    // in query order.
    std::vector<uint8_t>& reports = botReports_;
    // One zeroed slot per bot. Each worker writes only its own bot's slot, so no lock is needed.
    reports.assign(size_t(bots.CalculateEntityCount()), 0);
    std::atomic<bool> anyReport = false;
    bots.ScheduleParallel([deltaTime, &reports, &anyReport](const PlayerScore&, BotComponent& bot, const bm::EntityIndexInQuery index) {
            if (!bot.IsActive) return;
            bot.BotStopWatchTimer += deltaTime;
            uint8_t due = 0;
            // The first report goes out as the clock starts. If it is sent at 0.02, the next is
            // due at 10.02.
            if (bot.BotStopWatchTimer <= 1.0f && bot.LastCalledTime == 0.0f) {
                ++due;
                bot.LastCalledTime = bot.BotStopWatchTimer;
            }
            if (bot.BotStopWatchTimer - bot.LastCalledTime >= kBotReportSeconds) {
                ++due;
                bot.LastCalledTime = bot.BotStopWatchTimer;
            }
            if (due == 0) return;
            reports[size_t(index.Value)] = due;
            // Relaxed order is enough, as the flag is read only after Complete has waited for the
            // workers.
            anyReport.store(true, std::memory_order_relaxed);
        })
        .Complete();
    // The clocks have already moved on, so reports due without a service are dropped, not kept for
    // later.
    if (services == nullptr || !anyReport.load(std::memory_order_relaxed)) return;
    bots.ForEach([&](const PlayerScore& score, const BotComponent& bot, const bm::EntityIndexInQuery index) {
        if (bot.BotId.IsEmpty()) return;
        for (uint8_t i = 0; i < reports[size_t(index.Value)]; ++i) {
            services->SendTheStopWatchTimerValueForBot(ServerMatchServices::kLiveLeaderboard, bot.BotId.ToString(), bot.BotStopWatchTimer,
                                                       score.Kills);
        }
    });
}

void ServerGameSystem::UpdatePlayerCount(Singleton& singleton) {
    singleton.PlayerCountUpdateTimer += GetWorld().Time().DeltaTime;
    if (singleton.PlayerCountUpdateTimer < kPlayerCountReportSeconds) return;
    // Starts again from zero, so any overshoot is lost and reports are at least two seconds apart.
    singleton.PlayerCountUpdateTimer = 0.0f;
    // Counts every character, those of bots included.
    const int count = Query<const ThirdPersonCharacterComponent>().CalculateEntityCount();
    ServerMatchServices* services = ServerMatchServices::Instance();
    if (services == nullptr) return;
    const std::optional<Map> map = CurrentMap();
    // The timer is already reset, so an unknown map logs this once per interval, not on each
    // update.
    if (!map) {
        bm::Log::Error("[ServerGameSystem] Error sending player count: {0}", "the server's map is not known");
        return;
    }
    services->SetPlayerCount(count, static_cast<int>(*map));
}

// Copies the carried-over kills to the score of the player's character, then removes the component
// so that it is applied once.
void ServerGameSystem::HandlePlayerPersistantData() {
    bm::World& world = GetWorld();
    const bm::EntityQuery players = Query<const ThirdPersonPlayer, const PlayerPersistedDataComponent>();
    if (players.IsEmpty()) return;
    auto& ecb = CreateCommandBuffer();
    for (const bm::Entity player : players.ToEntityArray()) {
        const bm::Entity character = world.GetComponent<ThirdPersonPlayer>(player).ControlledCharacter;
        // The component stays on a player without a scored character, so the copy is tried again
        // on a later update.
        if (!world.Exists(character) || !world.HasComponent<PlayerScore>(character)) continue;
        // Replaces the character's kill count; nothing is added to it.
        world.GetComponentRW<PlayerScore>(character).Kills = world.GetComponent<PlayerPersistedDataComponent>(player).KillCount;
        ecb.RemoveComponent<PlayerPersistedDataComponent>(player);
    }
}

}  // namespace game
