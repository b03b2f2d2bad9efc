// Client match loop: creation and the fixed order of the steps in each update.
#include "game/match/ClientGameSystem.h"

#include "engine/ecs/BuiltinComponents.h"
#include "engine/ecs/EntityCommandBufferSystem.h"
#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/Transforms.h"
#include "engine/net/NetworkStreamConnection.h"
#include "game/common/GameResources.h"
#include "game/player/SpectatorTag.h"
#include "game/world/SpectatorSpawnPoint.h"

namespace game {

// Drives the client's match loop: creation makes the singleton entity and two spectator queries,
// and each update runs a fixed list of steps. The steps share one copy of the singleton, one
// snapshot of the connection and one command buffer. Most entity changes are only recorded in that
// buffer, so later steps cannot find them by query in the same update; the two spectator members
// carry that knowledge between steps instead.
void ClientGameSystem::OnCreate() {
    bm::World& world = GetWorld();
    RequireForUpdate<GameResources>();
    spectatorPointsQuery_ = world.CreateQuery(bm::QueryDesc().WithAll<SpectatorSpawnPoint, bm::LocalToWorld>());
    spectatorCamerasQuery_ = world.CreateQuery(bm::QueryDesc().WithAll<SpectatorTag>());

    const bm::Entity entity = world.CreateEntity();
    world.AddComponent(entity, Singleton{});
    world.SetName(entity, "ClientGameSystem.Singleton");
}

void ClientGameSystem::OnUpdate() {
    bm::World& world = GetWorld();
    // A copy, written back at the end: the steps destroy entities at once, which may move chunks.
    Singleton singleton = world.GetSingleton<Singleton>();
    const GameResources resources = world.GetSingleton<GameResources>();
    // Both members describe commands recorded in this update only, so they are cleared before any
    // step can read last update's values.
    queuedSpectatorCamera_ = bm::Entity::Null;
    spectatorCamerasRemoved_ = false;

    bm::EntityCommandBuffer& ecb = CreateCommandBuffer();
    const Connection connection = FindConnection();

    // Acceptance may queue a spectator camera and the character set-up after it may cancel it,
    // while respawn comes later and can place a new one. Reordering these steps changes which
    // camera survives.
    HandleSendJoinRequestOncePendingScenesLoaded(ecb, singleton, connection);
    HandlePendingJoinRequest(ecb, singleton, resources, connection);
    HandleCharacterSetupAndDestruction(ecb, singleton, connection);
    HandleSendPlayerRoleChangeRequest(ecb, connection);
    HandlePlayerRespwanRequestSystem(ecb, resources, connection);
    HandleSendSpectateCameraChangeRequest(ecb, singleton, connection);
    HandleDisconnect(ecb, singleton, resources, connection);
    HandlePlayerStopWatchTimer(singleton, connection);
    HandlePlayerQueueIndexUpdate(ecb);
    HandleCommandTarget(connection);

    world.SetSingleton(singleton);
}

ClientGameSystem::Connection ClientGameSystem::FindConnection() {
    bm::World& world = GetWorld();
    Connection connection;
    const std::vector<bm::Entity> withId =
        world.CreateQuery(bm::QueryDesc().WithAll<bm::NetworkId>()).ToEntityArray();
    // The default connection has a null entity and is not in game, which is what HasNetworkId
    // tests in the steps.
    if (withId.empty()) return connection;
    connection.entity = withId.front();
    connection.inGame = world.HasComponent<bm::NetworkStreamInGame>(connection.entity);
    return connection;
}

bm::EntityCommandBuffer& ClientGameSystem::CreateCommandBuffer() {
    return GetWorld().GetSingleton<bm::BeginSimulationEntityCommandBufferSystem::Singleton>().CreateCommandBuffer();
}

}  // namespace game
