// The client world's match loop: the join once the map is loaded, acceptance, the set-up of the
// local and remote characters, the spectator camera, role change, respawn, disconnect, the
// survival stopwatch and the queue place.
#pragma once

#include "engine/core/Random.h"
#include "engine/ecs/Entity.h"
#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/SystemBase.h"
#include "engine/ecs/TypeDescription.h"
#include "game/common/Map.h"
#include "game/match/ClientGameSystem_JoinRequest.h"
#include "game/match/ClientGameSystem_PlayerRoleChangeRequest.h"
#include "game/match/ClientGameSystem_SpectateCameraChangeRequest.h"
#include "game/match/ClientGameSystem_RespawnRequest.h"

#include <glm/mat4x4.hpp>

#include <vector>

namespace bm {
class EntityCommandBuffer;
}

namespace game {

struct GameResources;

class ClientGameSystem : public bm::SystemBase {
public:
    static constexpr uint32_t kRandomSeed = 0x506FC838u;

    struct Singleton {
        // Kept out of the description below: nothing draws from it and it means nothing elsewhere.
        bm::Random Random = bm::Random::FromState(kRandomSeed);
        float TimeWithoutAConnection = 0.0f;  // seconds
        bool Spectator = false;
        int32_t DisconnectionFramesCounter = 0;
        int32_t currentSpectatorCameraIndex = 0;
        float PlayerStopWatchTimer = 0.0f;  // seconds
    };
    // The map scene's load request after which the client sends its join.
    struct JoinOnceScenesLoadedRequest {
        bm::Entity PendingSceneLoadRequest;
    };
    struct DisconnectRequest {};
    struct HandlePlayerRoleChangeRequest {};
    struct HandlePlayerRespwanRequest {};
    struct HandleSpectateCameraChangeRequest {};

    using JoinRequest = ClientGameSystem_JoinRequest;
    using PlayerRoleChangeRequest = ClientGameSystem_PlayerRoleChangeRequest;
    using RespawnRequest = ClientGameSystem_RespawnRequest;
    using SpectateCameraChangeRequest = ClientGameSystem_SpectateCameraChangeRequest;

    // Thin clients play the match too; the steps that dress characters for the screen are
    // ClientCharacterVisualSystem's, which only the client program has.
    static void Declare(bm::SystemDeclaration& d) { d.RunsIn(bm::WorldFlags::Client | bm::WorldFlags::ThinClient); }
    void OnCreate() override;
    void OnUpdate() override;

    // The characters the loop sets up in its next update: the local one, and the remote ones
    // (which it takes once their player has arrived).
    static bm::QueryDesc UninitializedLocalCharacters();
    static bm::QueryDesc UninitializedRemoteCharacters();

private:
    // One update's view of the connection.
    struct Connection {
        bm::Entity entity;  // the entity with the network id; Null without one
        bool inGame = false;
        bool HasNetworkId() const { return !entity.IsNull(); }
    };

    Connection FindConnection();
    bm::EntityCommandBuffer& CreateCommandBuffer();

    // Join, acceptance and character set-up (ClientGameSystemJoin.cpp).
    void HandleSendJoinRequestOncePendingScenesLoaded(bm::EntityCommandBuffer& ecb, Singleton& singleton,
                                                      const Connection& connection);
    void HandlePendingJoinRequest(bm::EntityCommandBuffer& ecb, Singleton& singleton, const GameResources& resources,
                                  const Connection& connection);
    void HandleCharacterSetupAndDestruction(bm::EntityCommandBuffer& ecb, Singleton& singleton,
                                            const Connection& connection);

    // Spectator camera, role change and respawn (ClientGameSystemSpectator.cpp).
    void HandleSendPlayerRoleChangeRequest(bm::EntityCommandBuffer& ecb, const Connection& connection);
    void HandlePlayerRespwanRequestSystem(bm::EntityCommandBuffer& ecb, const GameResources& resources,
                                          const Connection& connection);
    void HandleSendSpectateCameraChangeRequest(bm::EntityCommandBuffer& ecb, Singleton& singleton,
                                               const Connection& connection);
    // The current map's spectator point matrices, in query order.
    std::vector<glm::mat4> CurrentSpectatorPoints();
    // Places the spectator camera; reuses the one there is rather than making a second.
    void PlaceSpectatorCamera(bm::EntityCommandBuffer& ecb, const GameResources& resources, const glm::mat4& matrix);
    void TellQueueScreenCamera(int index);

    // Disconnect, stopwatch and queue place (ClientGameSystemDisconnect.cpp).
    void HandleDisconnect(bm::EntityCommandBuffer& ecb, Singleton& singleton, const GameResources& resources,
                          const Connection& connection);
    void HandlePlayerStopWatchTimer(Singleton& singleton, const Connection& connection);
    void HandlePlayerQueueIndexUpdate(bm::EntityCommandBuffer& ecb);
    // Points the connection's input commands at the local player once it has arrived.
    void HandleCommandTarget(const Connection& connection);

    bm::EntityQuery spectatorPointsQuery_;
    bm::EntityQuery spectatorCamerasQuery_;

    // Within one update: the spectator camera queued in it (deferred), and whether the cameras
    // that existed have been queued for destruction.
    bm::Entity queuedSpectatorCamera_;
    bool spectatorCamerasRemoved_ = false;
    // The connection a join request went out on; a second request on it sends nothing.
    bm::Entity joinSentOn_;
};

BM_COMPONENT(ClientGameSystem::Singleton, BM_FIELD(TimeWithoutAConnection), BM_FIELD(Spectator),
             BM_FIELD(DisconnectionFramesCounter), BM_FIELD(currentSpectatorCameraIndex), BM_FIELD(PlayerStopWatchTimer));
BM_COMPONENT(ClientGameSystem::JoinOnceScenesLoadedRequest, BM_FIELD(PendingSceneLoadRequest));
BM_COMPONENT(ClientGameSystem::DisconnectRequest);
BM_COMPONENT(ClientGameSystem::HandlePlayerRoleChangeRequest);
BM_COMPONENT(ClientGameSystem::HandlePlayerRespwanRequest);
BM_COMPONENT(ClientGameSystem::HandleSpectateCameraChangeRequest);

}  // namespace game
