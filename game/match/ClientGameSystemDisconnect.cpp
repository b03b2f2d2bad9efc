// Client match loop: giving up a lost connection and disposing of the client world, the local
// player's survival stopwatch, and the queue place the server reports.
#include "engine/core/Log.h"
#include "engine/ecs/EntityCommandBuffer.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/NetworkStreamConnection.h"
#include "engine/net/RpcCommandRequest.h"
#include "game/common/GameResources.h"
#include "game/common/MoveToLocalWorld.h"
#include "game/match/ClientGameSystem.h"
#include "game/match/GameManagementSystem.h"
#include "game/player/Health.h"
#include "game/match/ServerGameSystem.h"
#include "game/player/CharacterInitialized.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/ui/MenuUIHandler.h"
#include "game/ui/PlayerInputHandler.h"
#include "game/world/RenderEnvironment.h"

namespace game {

// Ends a client's match and keeps its two running displays, the stopwatch and the queue place, up
// to date. While no connection has a network id, time adds up in the singleton until it passes the
// join timeout and a disconnect request is recorded. Any such request then drives a teardown
// spread over several updates: connections are asked to close, the render environment is
// destroyed, and after a short frame count the request to dispose of the client world goes out.
// The stopwatch relies on the character set-up in the join code for its start value and for the
// tag it filters on.
void ClientGameSystem::HandleDisconnect(bm::EntityCommandBuffer& ecb, Singleton& singleton, const GameResources& resources,
                                        const Connection& connection) {
    bm::World& world = GetWorld();
    if (!connection.HasNetworkId()) {
        singleton.TimeWithoutAConnection += Time().DeltaTime;
        if (singleton.TimeWithoutAConnection > resources.JoinTimeout) ecb.AddComponent<DisconnectRequest>(ecb.CreateEntity());
    }
    const bm::EntityQuery requests = world.CreateQuery(bm::QueryDesc().WithAll<DisconnectRequest>());
    if (requests.IsEmpty()) return;

    // This block runs on every update while a request exists; the WithNone filter keeps a
    // connection that is already closing from being asked again.
    world.CreateQuery(bm::QueryDesc().WithAll<bm::NetworkId>().WithNone<bm::NetworkStreamRequestDisconnect>())
        .ForEach([&](bm::Entity connectionEntity, const bm::NetworkId&) {
            ecb.AddComponent(connectionEntity, bm::NetworkStreamRequestDisconnect{});
        });

    const bm::EntityQuery environments = world.CreateQuery(bm::QueryDesc().WithAll<RenderEnvironment>());
    if (!environments.IsEmpty()) {
        // At once: the map's lighting must be gone before the menus come back.
        world.DestroyEntities(environments);
        // The count restarts when the environment goes, then rises by one per update. Destroyed in
        // update 1, the counter ends that update at 1 and reaches 4 at the end of update 4, so
        // update 5 is the first to pass the test and ask for disposal.
        singleton.DisconnectionFramesCounter = 0;
    } else if (singleton.DisconnectionFramesCounter > 3) {
        bm::Log::Info("DisconnectionFramesCounter > 3 => DisposeClientWorldRequest");
        const bm::Entity dispose = ecb.CreateEntity();
        ecb.AddComponent<GameManagementSystem::DisposeClientWorldRequest>(dispose);
        ecb.AddComponent<MoveToLocalWorld>(dispose);
        ecb.DestroyEntities(requests);
    }
    singleton.DisconnectionFramesCounter += 1;
}

// Counts only for a living, locally owned character that has been set up. Death pauses the value
// without clearing it, and the set-up step overwrites it from the persisted data when a menu
// exists.
void ClientGameSystem::HandlePlayerStopWatchTimer(Singleton& singleton, const Connection& connection) {
    if (!connection.HasNetworkId()) return;
    GetWorld()
        .CreateQuery(bm::QueryDesc()
                         .WithAll<ThirdPersonCharacterComponent, Health, bm::GhostOwnerIsLocal, CharacterInitialized>())
        .ForEach([&](const Health& health) {
            if (health.IsDead()) return;
            singleton.PlayerStopWatchTimer += Time().DeltaTime;
            if (PlayerInputHandler::Instance != nullptr)
                PlayerInputHandler::Instance->SetStopWatchTimerValue(singleton.PlayerStopWatchTimer);
        });
}

void ClientGameSystem::HandlePlayerQueueIndexUpdate(bm::EntityCommandBuffer& ecb) {
    bm::World& world = GetWorld();
    const std::vector<bm::Entity> updates =
        world.CreateQuery(bm::QueryDesc().WithAll<ServerGameSystem::PlayerQueueIndexUpdate, bm::ReceiveRpcCommandRequest>())
            .ToEntityArray();
    for (const bm::Entity rpc : updates) {
        const ServerGameSystem::PlayerQueueIndexUpdate update = world.GetComponent<ServerGameSystem::PlayerQueueIndexUpdate>(rpc);
        if (MenuUIHandler::Instance != nullptr) MenuUIHandler::Instance->OnRecieveQueueData(update.QueueIndex, update.Delay);
        // The message is consumed even without a menu to show it, so it is not handled again in
        // the next update.
        if (world.Exists(rpc)) ecb.DestroyEntity(rpc);
    }
}

}  // namespace game
