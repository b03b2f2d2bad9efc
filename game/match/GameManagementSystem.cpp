// World management: the request steps of each update, in their fixed order.
#include "game/match/GameManagementSystem.h"

#include "engine/content/EntityScenes.h"
#include "engine/content/SceneReference.h"
#include "engine/core/Log.h"
#include "engine/ecs/EntityCommandBufferSystem.h"
#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/InitializationSystemGroup.h"
#include "engine/net/ClientServerBootstrap.h"
#include "engine/net/ClientServerTickRate.h"
#include "engine/net/NetworkDriver.h"
#include "engine/net/NetworkStreamConnection.h"
#include "engine/net/NetworkStreamDriver.h"
#include "engine/net/NetworkTime.h"
#include "game/common/ClientDisconnectReason.h"
#include "game/common/GameResources.h"
#include "game/common/GameSceneBuffer.h"
#include "game/common/HandleWeaponSwapRequest.h"
#include "game/common/LocalGameData.h"
#include "game/common/MoveToClientWorld.h"
#include "game/common/MoveToServerWorld.h"
#include "game/common/WorldUtilities.h"
#include "game/match/ClientGameSystem.h"
#include "game/match/GameUISystem.h"
#include "game/match/ServerGameSystem.h"
#include "game/online/MatchMakingConnector.h"
#include "game/ui/MenuUIHandler.h"
#include "game/world/SceneLoadRequestSystem.h"

namespace game {

// Runs the life of the client and server worlds from the local world, driven by request entities
// found there. Hosting and joining create a world, start loading its scenes and leave a request
// inside it that waits for the map; most other requests are passed on as new entities tagged for
// the world they are meant for. The menu state then follows from which worlds exist and how far
// they have come, and the menu backdrop follows the menu state. Disposal comes last, so the
// earlier steps still see the worlds.
void GameManagementSystem::Declare(bm::SystemDeclaration& d) {
    d.InGroup<bm::InitializationSystemGroup>().UpdateAfter<GameUISystem>().RunsIn(bm::WorldFlags::Local);
}

void GameManagementSystem::OnCreate() {
    bm::World& world = GetWorld();
    const bm::Entity entity = world.CreateEntity();
    world.AddComponent(entity, Singleton{});
    world.SetName(entity, "GameManagementSystem.Singleton");
    RequireForUpdate<GameResources>();
    RequireForUpdate<Singleton>();
}

void GameManagementSystem::OnStartRunning() {
    // A short-lived bind on the loopback port, so the platform's first-use prompts for network
    // access come now rather than in the middle of the first connect.
    bm::NetworkDriver probe(bm::DefaultClientNetworkSettings());
    probe.Listen(bm::Endpoint::LoopbackIpv4(kProbePort));
}

void GameManagementSystem::OnUpdate() {
    bm::World& world = GetWorld();
    bm::EntityCommandBuffer& ecb =
        world.GetSingleton<bm::BeginSimulationEntityCommandBufferSystem::Singleton>().CreateCommandBuffer();
    const GameResources resources = world.GetSingleton<GameResources>();

    // Hosting goes before joining: when both requests arrive in one update, the server world has
    // been told to listen before the client starts to connect.
    HandleHostRequests(ecb, resources);
    HandleJoinRequests(ecb, resources);
    HandleDisconnectRequests(ecb);
    ForwardToClientWorld<PlayerRoleChangeRequest, ClientGameSystem::HandlePlayerRoleChangeRequest>(
        ecb, "[DebugLog] Created Handle Player Role Change Request Entity On Local World And Convert Entity To Cilent World");
    ForwardToClientWorld<PlayerRespwanRequest, ClientGameSystem::HandlePlayerRespwanRequest>(
        ecb, "[DebugLog] Created Handle Player Respwna Request Entity On Local World And Convert Entity To Cilent World");
    ForwardToClientWorld<SpectateCameraChangeRequest, ClientGameSystem::HandleSpectateCameraChangeRequest>(ecb, nullptr);
    HandleWeaponSwapRequests(ecb);
    // The singleton is looked up again: the steps above may have created entities in this world.
    HandleMenuState(world.GetSingletonRW<Singleton>(), resources);
    HandleDisposeRequests();
}

// mapName is an index into the GameSceneBuffer: with three scenes, 0 to 2 are accepted, while -1
// and 3 are refused. Without the buffer the count stays 0 and every index is refused. On refusal
// scene is left untouched, so callers must stop on false.
bool GameManagementSystem::FindMapScene(bm::World& world, int32_t mapName, const char* what,
                                        bm::EntitySceneReference& scene) {
    const bm::Entity resourcesEntity = world.GetSingletonEntity<GameResources>();
    int32_t count = 0;
    if (world.HasBuffer<GameSceneBuffer>(resourcesEntity)) {
        auto scenes = world.GetBuffer<GameSceneBuffer>(resourcesEntity);
        count = scenes.Length();
        if (mapName >= 0 && mapName < count) {
            scene = scenes[mapName].GameScene;
            return true;
        }
    }
    bm::Log::Error("[GameManagementSystem] {0} request for map {1} refused: the game resources hold {2} map scenes", what,
                   mapName, count);
    return false;
}

// Takes one request per update and leaves the others for later ones. The request is used up before
// the checks, so hosting while a server world exists, or with an unknown map, is dropped and not
// retried.
void GameManagementSystem::HandleHostRequests(bm::EntityCommandBuffer& ecb, const GameResources& resources) {
    bm::World& world = GetWorld();
    const auto requests = Query<const HostRequest>().ToEntityArray();
    if (requests.empty()) return;
    const bm::Entity requestEntity = requests.front();
    const HostRequest request = world.GetComponent<HostRequest>(requestEntity);
    ecb.DestroyEntity(requestEntity);
    if (WorldUtilities::IsValidAndCreated(ServerWorld)) return;
    bm::EntitySceneReference mapScene;
    if (!FindMapScene(world, request.mapName, "Host", mapScene)) return;

    bm::World& server = bm::ClientServerBootstrap::Instance().CreateServerWorld("ServerWorld");
    ServerWorld = &server;
    bm::Log::Info("[DebugLog] Server World Created");

    bm::EntityCommandBuffer serverEcb;
    const bm::ClientServerTickRate tickRate = resources.GetClientServerTickRate();
    bm::ClientServerTickRate existing;
    // The new world may already hold a tick rate. As a singleton it must stay the sole one, so an
    // existing value is overwritten and an entity is added just when there is none.
    if (server.TryGetSingleton(existing)) {
        serverEcb.SetComponent(server.GetSingletonEntity<bm::ClientServerTickRate>(), tickRate);
    } else {
        serverEcb.AddComponent(serverEcb.CreateEntity(), tickRate);
    }

    bm::NetworkStreamDriver driver;
    // A world without a driver counts as a failure too, and Listen is then not called. Failure is
    // recorded and logged, but the world stays and its set-up goes on.
    HostListenFailed = !server.TryGetSingleton(driver) || !driver.Listen(request.EndPoint);
    if (HostListenFailed) {
        bm::Log::Error("[GameManagementSystem] The server world could not listen on {0}: the port is in use or not allowed",
                       request.EndPoint.ToString());
    }
    bm::EntityScenes::LoadSceneAsync(server, resources.GameResourcesScene);
    // Joins stay closed until the map is in; the request recorded below carries the scene load it
    // waits for. The singleton must already exist here, so it has to be made while the server
    // world is created.
    server.GetSingletonRW<ServerGameSystem::Singleton>().AcceptJoins = false;

    // Both requests go into one buffer, so the second can name the entity of the first although
    // neither exists before playback.
    const bm::Entity sceneRequest = SceneLoadRequestSystem::CreateSceneLoadRequest(serverEcb, mapScene);
    serverEcb.AddComponent(serverEcb.CreateEntity(), ServerGameSystem::AcceptJoinsOnceScenesLoadedRequest{sceneRequest});
    bm::Log::Info("[DebugLog] Accept Joins Once Scenes Loaded Request");
    serverEcb.Playback(server);
}

void GameManagementSystem::HandleJoinRequests(bm::EntityCommandBuffer& ecb, const GameResources& resources) {
    bm::World& world = GetWorld();
    const auto requests = Query<const JoinRequest>().ToEntityArray();
    if (requests.empty()) return;
    const bm::Entity requestEntity = requests.front();
    const JoinRequest request = world.GetComponent<JoinRequest>(requestEntity);
    // DisconnectRequestFound is set by HandleDisconnectRequests, which runs after this step, so a
    // join is kept here when the disconnect was seen in an earlier update. With no disconnect
    // under way, a join is dropped while a client world exists.
    if (WorldUtilities::IsValidAndCreated(ClientWorld)) {
        // The old client world is on its way out (a server switch): keep the join for the update
        // after it has gone instead of losing it.
        if (!DisconnectRequestFound) ecb.DestroyEntity(requestEntity);
        return;
    }
    ecb.DestroyEntity(requestEntity);
    bm::EntitySceneReference mapScene;
    if (!FindMapScene(world, request.mapName, "Join", mapScene)) return;

    bm::World& client = bm::ClientServerBootstrap::Instance().CreateClientWorld("ClientWorld");
    ClientWorld = &client;
    // These must be set before HandleMenuState runs later in this update: the new world has no
    // connection in game yet, and without IsProcessingJoinRequest that would be reported as a loss
    // at once.
    DisconnectRequestFound = false;
    IsProcessingJoinRequest = true;
    lostConnectionReported_ = false;

    bm::NetworkStreamDriver driver;
    const bool hasDriver = client.TryGetSingleton(driver);
    // A matched server admits only the holder of the token the matchmaker issued for it.
    if (hasDriver && driver.Stream != nullptr && MatchMakingConnector::Instance != nullptr) {
        if (auto token = MatchMakingConnector::Instance->TakeConnectToken(request.EndPoint)) {
            driver.Stream->SetConnectToken(std::move(*token));
        }
    }
    if (!hasDriver || driver.Connect(request.EndPoint).IsNull()) {
        bm::Log::Error("[GameManagementSystem] The client world could not start connecting to {0}",
                       request.EndPoint.ToString());
    }
    bm::EntityScenes::LoadSceneAsync(client, resources.GameResourcesScene);
    RequestJoinOnceMapLoaded(client, request, mapScene);
}

// The player's data and the spectator choice are written straight into the client world, ahead of
// the buffered requests, so both are in place before the join request exists.
void GameManagementSystem::RequestJoinOnceMapLoaded(bm::World& client, const JoinRequest& request,
                                                    const bm::EntitySceneReference& mapScene) {
    client.AddComponent(client.CreateEntity(),
                        LocalGameData{request.LocalPlayerName, request.LocalPlayerId, request.LocalPlayerVisualIndex});
    client.GetSingletonRW<ClientGameSystem::Singleton>().Spectator = request.Spectator;

    bm::EntityCommandBuffer clientEcb;
    const bm::Entity sceneRequest = SceneLoadRequestSystem::CreateSceneLoadRequest(clientEcb, mapScene);
    clientEcb.AddComponent(clientEcb.CreateEntity(), ClientGameSystem::JoinOnceScenesLoadedRequest{sceneRequest});
    bm::Log::Info("[DebugLog] Join Once Scenes Loaded Request");
    clientEcb.Playback(client);
}

// However many requests are waiting, each existing world gets one disconnect; a program that hosts
// and plays sends one to both.
void GameManagementSystem::HandleDisconnectRequests(bm::EntityCommandBuffer& ecb) {
    const bm::EntityQuery requests = Query<const DisconnectRequest>();
    if (!requests.IsEmpty()) {
        if (WorldUtilities::IsValidAndCreated(ClientWorld)) {
            const bm::Entity forwarded = ecb.CreateEntity();
            ecb.AddComponent<ClientGameSystem::DisconnectRequest>(forwarded);
            ecb.AddComponent<MoveToClientWorld>(forwarded);
            // Keeps a following join waiting until the old client world has gone, and tells
            // HandleMenuState that the coming loss of connection is wanted.
            DisconnectRequestFound = true;
            bm::Log::Info("[DebugLog] Recived Disconnect Request On ClientWorld");
        }
        if (WorldUtilities::IsValidAndCreated(ServerWorld)) {
            const bm::Entity forwarded = ecb.CreateEntity();
            ecb.AddComponent<ServerGameSystem::DisconnectRequest>(forwarded);
            ecb.AddComponent<MoveToServerWorld>(forwarded);
            bm::Log::Info("[DebugLog] Recived Disconnect Request On ServerWorld");
        }
    }
    ecb.DestroyEntities(requests);
}

// Folds all waiting Local requests into one Forwarded entity: three respawn requests in one update
// reach the client world as one. No fields are copied, so it suits requests that carry no data.
// Without a client world the requests are discarded.
template <typename Local, typename Forwarded>
void GameManagementSystem::ForwardToClientWorld(bm::EntityCommandBuffer& ecb, const char* logLine) {
    const bm::EntityQuery requests = Query<const Local>();
    if (!requests.IsEmpty() && WorldUtilities::IsValidAndCreated(ClientWorld)) {
        const bm::Entity forwarded = ecb.CreateEntity();
        ecb.AddComponent<Forwarded>(forwarded);
        ecb.AddComponent<MoveToClientWorld>(forwarded);
        if (logLine) bm::Log::Info("{0}", logLine);
    }
    ecb.DestroyEntities(requests);
}

// Separate from ForwardToClientWorld because the weapon index has to travel along. One request is
// taken per update: with two waiting, the first found goes now and the other on a later update.
void GameManagementSystem::HandleWeaponSwapRequests(bm::EntityCommandBuffer& ecb) {
    bm::World& world = GetWorld();
    const auto requests = Query<const WeaponSwapRequest>().ToEntityArray();
    if (requests.empty()) return;
    const bm::Entity requestEntity = requests.front();
    if (WorldUtilities::IsValidAndCreated(ClientWorld)) {
        const bm::Entity forwarded = ecb.CreateEntity();
        ecb.AddComponent(forwarded, HandleWeaponSwapRequest{world.GetComponent<WeaponSwapRequest>(requestEntity).NewWeaponIndex});
        ecb.AddComponent<MoveToClientWorld>(forwarded);
        bm::Log::Info(
            "[DebugLog] Created Handle Player Weapon Change Request Entity On Local World And Convert Entity To Cilent World");
    }
    ecb.DestroyEntity(requestEntity);
}

// The client world decides whenever it exists, even beside a server world. A server alone counts
// as in game once it accepts joins.
void GameManagementSystem::HandleMenuState(Singleton& singleton, const GameResources& resources) {
    if (WorldUtilities::IsValidAndCreated(ClientWorld)) {
        const int inGame = ClientWorld->Query<const bm::NetworkId, const bm::NetworkStreamInGame>().CalculateEntityCount();
        if (inGame > 0) {
            singleton.MenuState = MenuState::InGame;
            // DisconnectRequestFound is left alone: it may have been set earlier in this same
            // update while the client is still in game, and clearing it would make a wanted
            // disconnect look like a loss.
            IsProcessingJoinRequest = false;
            lostConnectionReported_ = false;
        } else {
            singleton.MenuState = MenuState::Connecting;
            // Reports a loss once. While connecting, IsProcessingJoinRequest blocks it; after a
            // game that flag is false, so the first update without a connection in game tells the
            // menu and lostConnectionReported_ keeps the next ones quiet.
            if (!DisconnectRequestFound && !IsProcessingJoinRequest && !lostConnectionReported_) {
                lostConnectionReported_ = true;
                bm::Log::Info("Discoonected from server due to some issue.");
                if (MenuUIHandler::Instance) MenuUIHandler::Instance->OnDisconnectButton(ClientDisconnectReason::ClientDisconnectedFromServer);
            }
        }
    } else if (WorldUtilities::IsValidAndCreated(ServerWorld)) {
        ServerGameSystem::Singleton serverState;
        const bool acceptJoins = ServerWorld->TryGetSingleton(serverState) && serverState.AcceptJoins;
        singleton.MenuState = acceptJoins ? MenuState::InGame : MenuState::Connecting;
    } else {
        singleton.MenuState = MenuState::InMenu;
        DisconnectRequestFound = false;
        IsProcessingJoinRequest = false;
        lostConnectionReported_ = false;
    }
    HandleMenuVisualsScene(singleton, resources);
}

void GameManagementSystem::HandleMenuVisualsScene(Singleton& singleton, const GameResources& resources) {
    bm::World& world = GetWorld();
    const bm::Entity scene = singleton.MenuVisualsSceneInstance;
    const bool hasScene = world.Exists(scene) && world.HasComponent<bm::SceneReference>(scene);
    if (singleton.MenuState != MenuState::InMenu) {
        if (hasScene) {
            bm::EntityScenes::UnloadScene(world, scene);
            // Clearing the instance makes the unload and its notice happen once rather than on
            // every update spent outside the menu.
            singleton.MenuVisualsSceneInstance = bm::Entity::Null;
            SetMenuSceneStatus(MenuSceneStatus::UnLoaded);
        }
        return;
    }
    // Without a menu handler (a headless program) the backdrop is never allowed.
    const bool canLoad = MenuUIHandler::Instance != nullptr && MenuUIHandler::Instance->canLoadMenuScene;
    // With a scene present, the status moves to Loaded once, when the asynchronous load has
    // finished. Losing permission does not unload a scene already there; it just prevents a new
    // load.
    if (hasScene || !canLoad) {
        if (hasScene && menuSceneLoadStatus != MenuSceneStatus::Loaded && bm::EntityScenes::IsSceneLoaded(world, scene))
            SetMenuSceneStatus(MenuSceneStatus::Loaded);
        return;
    }
    bm::Log::Info("Can load menu scene now!");
    const bm::Entity loaded = bm::EntityScenes::LoadSceneAsync(world, resources.MenuVisualsScene);
    // Loading made an entity: the caller's reference may have moved with its chunk.
    world.GetSingletonRW<Singleton>().MenuVisualsSceneInstance = loaded;
    SetMenuSceneStatus(MenuSceneStatus::Loading);
}

void GameManagementSystem::SetMenuSceneStatus(MenuSceneStatus status) {
    menuSceneLoadStatus = status;
    if (MenuUIHandler::Instance) MenuUIHandler::Instance->InvokeSceneLoadStatusChange(status);
}

// Disposes the worlds and destroys the requests directly rather than through the command buffer,
// so the next update can't meet the same requests again. The world pointers are not cleared, so
// each use must test them with IsValidAndCreated first.
void GameManagementSystem::HandleDisposeRequests() {
    bm::World& world = GetWorld();
    const bm::EntityQuery clientRequests = Query<const DisposeClientWorldRequest>();
    if (!clientRequests.IsEmpty()) {
        bm::Log::Info("[DebugLog] Recived Dispose Request On ClientWorld");
        if (WorldUtilities::IsValidAndCreated(ClientWorld)) ClientWorld->Dispose();
        world.DestroyEntities(clientRequests);
    }
    const bm::EntityQuery serverRequests = Query<const DisposeServerWorldRequest>();
    if (!serverRequests.IsEmpty()) {
        bm::Log::Info("[DebugLog] Recived Dispose Request On ServerWorld");
        if (WorldUtilities::IsValidAndCreated(ServerWorld)) ServerWorld->Dispose();
        world.DestroyEntities(serverRequests);
    }
}

}  // namespace game
