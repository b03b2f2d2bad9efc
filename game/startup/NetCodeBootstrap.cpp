// Start-up worlds, thin clients and the dedicated-server start.
#include "game/startup/NetCodeBootstrap.h"

#include "engine/core/Log.h"
#include "engine/ecs/World.h"
#include "engine/scene/SceneManager.h"
#include "engine/services/ServicesClient.h"
#include "game/match/GameManagementSystem.h"
#include "game/online/MatchMakingConnector.h"
#include "game/startup/CommandLineConfig.h"
#include "game/startup/GameDriverConstructor.h"
#include "game/startup/GameServerManager.h"
#include "game/startup/ServerConnectionUtils.h"
#include "game/ui/MenuUIHandler.h"

#include <fmt/format.h>

#include <memory>

namespace game {

namespace {

// Creates the worlds a run starts with and files the host and join requests that
// GameManagementSystem defines. Start-up makes either thin-client worlds or the local world. The
// hosting paths load the game-service resource first, then put a GameServerManager on a scene
// object and go on in a callback once its services report success. Host requests are entities in
// the default world, so that world must exist before hosting begins.
const bm::Resources& ResourcesOf(const NetCodeBootstrap::HostingContext& context) {
    return context.resources ? *context.resources : bm::Resources::Default();
}

// On failure logs where the resource was expected and the loader's reason, then returns an empty
// optional. The callers choose what follows: thin clients fall back to a fixed map, the hosting
// paths stop.
std::optional<GameServerInfo_Data> LoadGameServiceData(const NetCodeBootstrap::HostingContext& context) {
    std::string whyNot;
    auto resource = GameServerInfo_Data::Load(ResourcesOf(context), &whyNot);
    if (!resource) {
        bm::Log::Warning("No Game Server Info Object at 'Assets/Resources/GameServiceData'");
        bm::Log::Warning("[NetCodeBootstrap] {0}", whyNot);
    }
    return resource;
}

// Steps 2 and 3 of the start: the manager object, then the services; `then` runs when they are up.
void StartServerManager(const NetCodeBootstrap::HostingContext& context, const GameServerInfo_Data& resource,
                        std::function<void(GameServerManager&)> then) {
    // A default HostingContext has both pointers null. The start then ends with this warning and
    // `then` is not called, so whatever a caller put in it does not happen.
    if (context.scenes == nullptr || context.services == nullptr) {
        bm::Log::Warning("Game Service Initialization failed, continuing without.\n{0}", "no scene manager or services client");
        return;
    }
    bm::SceneObject& object = context.scenes->CreateObject("GameServerManager");
    GameServerManager& manager = object.AddBehaviour<GameServerManager>();
    manager.Init(resource, *context.services);
    bm::Log::Info("{0}", resource.Data.ToString());
    // The answer may arrive after this function has returned, so `then` is moved into the lambda.
    // The manager is held by reference, which means its scene object has to live until the answer.
    // If the services fail, `then` is dropped uncalled.
    manager.InitServices(std::string(EnvironmentName(resource.Data.Environment)), std::nullopt,
                         [&manager, then = std::move(then)](bool ok) {
                             if (ok) then(manager);
                         });
}

// Binds the request to any IPv4 address on the port and carries the map as its integer value.
// Without a created default world the request is lost with an error, as nothing keeps it for
// later.
void CreateHostRequest(uint16_t port, Map map) {
    bm::World* world = bm::World::DefaultWorld();
    if (world == nullptr || !world->IsCreated()) {
        bm::Log::Error("[NetCodeBootstrap] No default world for the host request on port {0}", port);
        return;
    }
    world->AddComponent(world->CreateEntity(),
                        GameManagementSystem::HostRequest{bm::Endpoint::AnyIpv4(port), static_cast<int32_t>(map)});
}

}  // namespace

bool NetCodeBootstrap::Initialize(const std::string&) {
    // Goes first because both outcomes of the next line can create worlds.
    SetDriverConstructor(std::make_unique<GameDriverConstructor>());
    if (!TryCreateThinClientsIfRequested()) ServerConnectionUtils::CreateDefaultWorld();
    return true;
}

// True means the thin-client worlds stand in for the local world, so Initialize must not create
// one; false leaves that to the caller.
bool NetCodeBootstrap::TryCreateThinClientsIfRequested() {
    if (!CommandLineConfig::AutomaticallyAddThinClients()) {
        bm::Log::Info("[TryCreateThinClientsIfRequested] No ThinClients requested!");
        return false;
    }
    const int count = CommandLineConfig::TargetThinClientWorldCount();
    // Thin clients play the map the game-service resource names, as the dedicated server does.
    const auto resource = LoadGameServiceData(HostingContext{});
    // A missing resource does not stop thin clients; they join with BigCityMap.
    const Map map = resource ? resource->Data.Map : Map::BigCityMap;
    // Counting from 1 gives the player names and the log their numbers: a count of 3 yields
    // ThinClient1, ThinClient2 and ThinClient3.
    for (int i = 1; i <= count; ++i) {
        bm::Log::Info("[TryCreateThinClientsIfRequested] Creating a Thin Client World! {0} of {1}...", i, count);
        bm::World& world = CreateThinClientWorld();
        // Auto-connect has already chosen the server; the request carries the player and the map,
        // and is taken up once the world's resources scene is in.
        GameManagementSystem::JoinRequest join;
        join.LocalPlayerName = bm::FixedString64Bytes(fmt::format("ThinClient{0}", i));
        join.mapName = static_cast<int32_t>(map);
        // The join goes into the thin client's own world, not the default world, so each one
        // carries its own name.
        world.AddComponent(world.CreateEntity(), join);
        bm::World* current = bm::World::DefaultWorld();
        // Checked on every pass, but once the first thin world has become the default, later ones
        // leave it in place while it stays created.
        if (current == nullptr || !current->IsCreated()) {
            bm::World::SetDefaultWorld(&world);
            bm::Log::Info("[TryCreateThinClientsIfRequested] '{0}' is now the default world", world.Name());
        }
    }
    bm::Log::Info(
        "[TryCreateThinClientsIfRequested] Automatically created {0} ThinClients, and connecting them to either a) the same connection as the main client, otherwise b) a hardcoded endpoint '{1}' (Port: {2})!",
        count, DefaultConnectAddress.AddressText(), AutoConnectPort);
    return true;
}

void NetCodeBootstrap::TryStartHosting(const HostingContext& context) {
    // Stored in the member rather than a local, because CreateDedicatedServerHostingRequest reads
    // the map from it when the callback runs. The bootstrap must therefore outlive the services'
    // answer.
    gameInfo = LoadGameServiceData(context);
    if (!gameInfo) return;
    StartServerManager(context, *gameInfo, [this](GameServerManager& manager) {
        // The host request is filed before the services side is told to start the server; both use
        // the command line's endpoint.
        CreateDedicatedServerHostingRequest(CommandLineConfig::ServerEndpoint.Port());
        bm::Log::Info("Try Start Server {0}!", CommandLineConfig::ServerEndpoint.ToString());
        manager.TryStartServer(CommandLineConfig::ServerEndpoint.AddressText());
    });
}

void NetCodeBootstrap::CreateDedicatedServerHostingRequest(uint16_t port) {
    bm::Log::Info("Host request recived at Port : {0}, creating host request.", port);
    // The fallback applies when this is called without a successful TryStartHosting before it.
    const Map map = gameInfo ? gameInfo->Data.Map : Map::BigCityMap;
    CreateHostRequest(port, map);
}

void NetCodeBootstrap::CreateServerHostingRequest(uint16_t port, const HostingContext& context) {
    switch (RequestedPlayType) {
        case PlayType::ClientAndServer: {
            bm::Log::Info("Host request recived at Port : {0}, creating host request.", port);
            const auto resource = LoadGameServiceData(context);
            if (!resource) return;
            // Filed at once, without waiting for the services. The join below waits for them, so
            // if they fail the server is still requested but no local player joins.
            CreateHostRequest(port, resource->Data.Map);
            // Port, map and the services pointer are captured by value because the local resource
            // is gone when the callback runs. The services client itself must still exist then.
            StartServerManager(context, *resource, [port, map = resource->Data.Map, services = context.services](GameServerManager&) {
                bm::World* world = bm::World::DefaultWorld();
                // Looked up afresh, since the default world may have changed while the services
                // were answering.
                if (world == nullptr || !world->IsCreated()) return;
                const auto session = services->Session();
                GameManagementSystem::JoinRequest join;
                // No session gives an empty player name.
                join.LocalPlayerName = bm::FixedString64Bytes(session ? session->playerName : std::string());
                join.EndPoint = bm::Endpoint::LoopbackIpv4(port);
                // With a menu handler, a first-time player joins as a player and others as
                // spectators; without one the join is a spectator's.
                join.Spectator = MenuUIHandler::Instance ? !MenuUIHandler::Instance->isGameFirstTimePlaying : true;
                join.LocalPlayerVisualIndex =
                    MatchMakingConnector::Instance ? MatchMakingConnector::Instance->playerInfoSettings.PlayerVisualIndexForEditorTesting : 0;
                join.mapName = static_cast<int32_t>(map);
                world->AddComponent(world->CreateEntity(), join);
            });
            return;
        }
        case PlayType::Server: {
            const auto resource = LoadGameServiceData(context);
            if (!resource) return;
            // Unlike the combined case, the host request waits for the services, and no join is
            // made.
            StartServerManager(context, *resource, [port, map = resource->Data.Map](GameServerManager&) {
                bm::Log::Info("Host request recived at Port : {0}, creating host request.", port);
                CreateHostRequest(port, map);
            });
            return;
        }
        // A pure client hosts nothing, so the call has no effect.
        case PlayType::Client:
            return;
    }
}

}  // namespace game
