// Host and join requests from the engine options.
#include "game/startup/client/DirectMatch.h"

#include "engine/core/FixedString.h"
#include "engine/core/Log.h"
#include "engine/ecs/World.h"
#include "game/common/GameResources.h"
#include "game/match/GameManagementSystem.h"
#include "game/online/GameServerInfo_Data.h"
#include "game/world/ChangeMaterialProperty.h"

namespace game {

// Turns a host or join option into request entities in the local world, once. Update runs each
// frame and returns early until the local world has its resources, then adds a host request if
// hosting and a join request in either case, and sets requested_ so that later frames do nothing.
// ShownWorld is independent of that state: it prefers the management system's client world and
// falls back to the local one.
bm::World* DirectMatch::ShownWorld() {
    bm::World* local = bm::World::DefaultWorld();
    if (local == nullptr || !local->IsCreated()) return nullptr;
    if (const GameManagementSystem* management = local->GetExistingSystem<GameManagementSystem>()) {
        if (management->ClientWorld != nullptr && management->ClientWorld->IsCreated()) return management->ClientWorld;
    }
    return local;
}

void DirectMatch::ConfigureHostedBots() const {
    ChangeMaterialProperty* cycle = ChangeMaterialProperty::Instance;
    if (cycle == nullptr) return;
    // What the server-configuration script would answer for this local match.
    CloudCodeUtils::CloudCodeResponse_ServerGameConfig config;
    config.maxBotCount = options_.Bots;
    config.maxPlayerAllowed = 10;
    config.delayBetweenPlayers = 0;
    // Numbering starts at one: two bots become "Bot1" with "local-bot-1" and "Bot2" with
    // "local-bot-2".
    for (int i = 0; i < options_.Bots; ++i) config.botConfig.push_back({"Bot" + std::to_string(i + 1), "local-bot-" + std::to_string(i + 1)});
    cycle->m_GameConfigRef = std::move(config);
    // Raised after the configuration is stored, so the flag does not announce data that is not
    // there yet.
    cycle->DataUpdated = true;
}

void DirectMatch::Update() {
    if (requested_ || !options_.PlaysAMatch()) return;
    bm::World* local = bm::World::DefaultWorld();
    if (local == nullptr || !local->IsCreated() || !local->HasSingleton<GameResources>()) return;
    // The host's bots come with its configuration, which the day-night behaviour holds.
    if (options_.HostPort && options_.Bots > 0 && ChangeMaterialProperty::Instance == nullptr) return;

    // The --map option wins, then the map in the game-service resource; this value stands when
    // neither is given.
    Map map = Map::BigCityMap;
    if (options_.MatchMap) {
        map = *options_.MatchMap;
    } else if (const auto resource = GameServerInfo_Data::Load()) {
        map = resource->Data.Map;
    }
    bm::Endpoint endpoint;
    if (options_.HostPort) {
        bm::Log::Info("[Client] Hosting {0} on port {1} with {2} bots", MapName(map), *options_.HostPort, options_.Bots);
        // The server listens on every IPv4 interface, while this process's own client joins below
        // through loopback on the same port.
        local->AddComponent(local->CreateEntity(), GameManagementSystem::HostRequest{bm::Endpoint::AnyIpv4(*options_.HostPort), static_cast<int32_t>(map)});
        if (options_.Bots > 0) ConfigureHostedBots();
        endpoint = bm::Endpoint::LoopbackIpv4(*options_.HostPort);
    } else {
        endpoint = *options_.JoinEndpoint;
    }
    GameManagementSystem::JoinRequest join;
    join.LocalPlayerName = bm::FixedString64Bytes(options_.PlayerName);
    join.LocalPlayerId = bm::FixedString64Bytes("local-" + options_.PlayerName);
    join.EndPoint = endpoint;
    join.Spectator = options_.Spectator;
    join.LocalPlayerVisualIndex = options_.Look;
    join.mapName = static_cast<int32_t>(map);
    bm::Log::Info("[Client] Joining {0} on {1} as '{2}' ({3}, look {4})", MapName(map), endpoint.ToString(), options_.PlayerName,
                  options_.Spectator ? "spectator" : "player", options_.Look);
    local->AddComponent(local->CreateEntity(), join);
    // Where the queue screen would start the client's day-night cycle as the match opens.
    if (ChangeMaterialProperty* cycle = ChangeMaterialProperty::Instance) cycle->StartStopDayNightCycle(true);
    // Set last: the early returns above leave it false, so an unready frame is simply tried again
    // on the next one.
    requested_ = true;
}

}  // namespace game
