// The one place where worlds are made and unmade: host and join requests become server and client
// worlds, menu requests are forwarded into them, the menu state follows the worlds, the menu
// backdrop scene is loaded while in the menu, and dispose requests end the worlds again.
#pragma once

#include "engine/content/EntitySceneReference.h"
#include "engine/core/FixedString.h"
#include "engine/ecs/ComponentSystemGroup.h"
#include "engine/ecs/Entity.h"
#include "engine/ecs/EntityCommandBuffer.h"
#include "engine/ecs/SystemBase.h"
#include "engine/ecs/TypeDescription.h"
#include "engine/net/Endpoint.h"
#include "game/common/ClientWorldProvider.h"
#include "game/common/MenuSceneStatus.h"
#include "game/common/MenuState.h"

#include <cstdint>

namespace game {

struct GameResources;

class GameManagementSystem : public bm::SystemBase, public ClientWorldProvider {
public:
    struct Singleton {
        game::MenuState MenuState = game::MenuState::InMenu;
        bm::Entity MenuVisualsSceneInstance;
    };
    struct HostRequest {
        bm::Endpoint EndPoint;
        int32_t mapName = 0;
    };
    struct JoinRequest {
        bm::FixedString64Bytes LocalPlayerName;
        bm::FixedString64Bytes LocalPlayerId;
        bm::Endpoint EndPoint;
        bool Spectator = false;
        int32_t LocalPlayerVisualIndex = 0;
        int32_t mapName = 0;
    };
    struct DisconnectRequest {};
    struct PlayerRoleChangeRequest {};
    struct PlayerRespwanRequest {};
    struct SpectateCameraChangeRequest {};
    struct WeaponSwapRequest {
        int32_t NewWeaponIndex = 0;
    };
    struct DisposeClientWorldRequest {};
    struct DisposeServerWorldRequest {};

    // Where the probe driver binds when the system starts running.
    static constexpr uint16_t kProbePort = 7777;

    static void Declare(bm::SystemDeclaration& d);
    // The map's scene from the world's GameResources, or none (logged) when they hold no scene
    // for that map.
    static bool FindMapScene(bm::World& world, int32_t mapName, const char* what, bm::EntitySceneReference& scene);
    // Readies a connecting client world to join as `request` says: the local player, the
    // spectator choice, and the map's load with the join waiting on it. The world's resources
    // scene is the caller's to load.
    static void RequestJoinOnceMapLoaded(bm::World& client, const JoinRequest& request,
                                         const bm::EntitySceneReference& mapScene);
    void OnCreate() override;
    void OnStartRunning() override;
    void OnUpdate() override;

    bm::World* ProvidedClientWorld() const override { return ClientWorld; }

    bm::World* ClientWorld = nullptr;
    bm::World* ServerWorld = nullptr;
    MenuSceneStatus menuSceneLoadStatus = MenuSceneStatus::None;
    bool DisconnectRequestFound = false;
    bool IsProcessingJoinRequest = false;
    // The last host request's server world could not listen (its port is taken, or not allowed):
    // a dedicated server stops on it.
    bool HostListenFailed = false;

private:
    void HandleHostRequests(bm::EntityCommandBuffer& ecb, const GameResources& resources);
    void HandleJoinRequests(bm::EntityCommandBuffer& ecb, const GameResources& resources);
    void HandleDisconnectRequests(bm::EntityCommandBuffer& ecb);
    template <typename Local, typename Forwarded>
    void ForwardToClientWorld(bm::EntityCommandBuffer& ecb, const char* logLine);
    void HandleWeaponSwapRequests(bm::EntityCommandBuffer& ecb);
    void HandleMenuState(Singleton& singleton, const GameResources& resources);
    void HandleMenuVisualsScene(Singleton& singleton, const GameResources& resources);
    void SetMenuSceneStatus(MenuSceneStatus status);
    void HandleDisposeRequests();

    // The connection loss is reported once until the connection is back or the world is gone.
    bool lostConnectionReported_ = false;
};

BM_COMPONENT(GameManagementSystem::Singleton, BM_FIELD(MenuState), BM_FIELD(MenuVisualsSceneInstance));
BM_COMPONENT(GameManagementSystem::HostRequest, BM_FIELD(EndPoint), BM_FIELD(mapName));
BM_COMPONENT(GameManagementSystem::JoinRequest, BM_FIELD(LocalPlayerName), BM_FIELD(LocalPlayerId), BM_FIELD(EndPoint),
             BM_FIELD(Spectator), BM_FIELD(LocalPlayerVisualIndex), BM_FIELD(mapName));
BM_COMPONENT(GameManagementSystem::DisconnectRequest);
BM_COMPONENT(GameManagementSystem::PlayerRoleChangeRequest);
BM_COMPONENT(GameManagementSystem::PlayerRespwanRequest);
BM_COMPONENT(GameManagementSystem::SpectateCameraChangeRequest);
BM_COMPONENT(GameManagementSystem::WeaponSwapRequest, BM_FIELD(NewWeaponIndex));
BM_COMPONENT(GameManagementSystem::DisposeClientWorldRequest);
BM_COMPONENT(GameManagementSystem::DisposeServerWorldRequest);

}  // namespace game
