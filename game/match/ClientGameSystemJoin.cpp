// Client match loop: the join request once the map is loaded, the server's acceptance, and the
// set-up of the local and remote characters (their looks are the client presentation's).
#include "engine/core/Log.h"
#include "engine/ecs/BuiltinComponents.h"
#include "engine/ecs/EntityCommandBufferSystem.h"
#include "engine/ecs/BeginInitializationEntityCommandBufferSystem.h"
#include "engine/ecs/EndInitializationEntityCommandBufferSystem.h"
#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/EndSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/BeginPresentationEntityCommandBufferSystem.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/NetworkStreamConnection.h"
#include "engine/net/RpcCommandRequest.h"
#include "game/common/GameResources.h"
#include "game/common/LocalGameData.h"
#include "game/match/ClientGameSystem.h"
#include "game/match/ServerGameSystem.h"
#include "game/player/CharacterInitialized.h"
#include "game/player/OwningPlayer.h"
#include "game/player/SpectatorTag.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/ui/MenuUIHandler.h"
#include "game/world/ChangeMaterialProperty.h"
#include "game/world/SceneLoadRequest.h"

namespace game {

namespace {

// Takes the client from a loaded map to a playable character. A join request waits until its scene
// is loaded, the local player data exists and the connection has a network id; then one join
// message goes out. The server's acceptance marks the connection as in game, passes on the day and
// night timing and, for spectators, places the camera. Characters are then set up once each, with
// CharacterInitialized as the mark that takes them out of the queries, and the connection's
// command target is kept on the local player.
const char* TrueFalse(bool value) { return value ? "True" : "False"; }

}  // namespace

// The absent CharacterInitialized tag is what makes set-up happen once: the set-up step adds it,
// and the character stops matching when the command buffer has played back.
bm::QueryDesc ClientGameSystem::UninitializedLocalCharacters() {
    return bm::QueryDesc()
        .WithAll<ThirdPersonCharacterComponent, OwningPlayer, bm::GhostOwner, bm::GhostOwnerIsLocal>()
        .WithNone<CharacterInitialized>();
}

// Leaves out locally owned characters, so no character matches both this query and the local one.
bm::QueryDesc ClientGameSystem::UninitializedRemoteCharacters() {
    return bm::QueryDesc()
        .WithAll<ThirdPersonCharacterComponent, OwningPlayer, bm::GhostOwner>()
        .WithNone<bm::GhostOwnerIsLocal, CharacterInitialized>();
}

// A request that is not ready is skipped, not dropped: its entity stays and is tried again in the
// next update, until the scene, the player data and the network id are all there.
void ClientGameSystem::HandleSendJoinRequestOncePendingScenesLoaded(bm::EntityCommandBuffer& ecb, Singleton& singleton,
                                                                    const Connection& connection) {
    bm::World& world = GetWorld();
    const std::vector<bm::Entity> requests =
        world.CreateQuery(bm::QueryDesc().WithAll<JoinOnceScenesLoadedRequest>()).ToEntityArray();
    for (const bm::Entity request : requests) {
        const bm::Entity scene = world.GetComponent<JoinOnceScenesLoadedRequest>(request).PendingSceneLoadRequest;
        // The presence test comes first because the component is read right after it; a scene
        // entity without a SceneLoadRequest counts as not loaded.
        if (!world.HasComponent<SceneLoadRequest>(scene) || !world.GetComponent<SceneLoadRequest>(scene).IsLoaded) continue;
        LocalGameData local;
        if (!world.TryGetSingleton(local)) continue;
        if (!connection.HasNetworkId()) continue;

        // Each request entity yields one join, but one connection never joins twice: the server
        // would otherwise be asked to make a second player for it.
        if (joinSentOn_ != connection.entity) {
            JoinRequest join;
            join.PlayerName = local.LocalPlayerName;
            join.PlayerId = local.LocalPlayerId;
            // The same flag decides in HandlePendingJoinRequest whether acceptance places a
            // spectator camera, so the server's view and the client's agree as long as it is not
            // changed in between.
            join.Spectator = singleton.Spectator;
            join.PlayerVisualIndex = local.LocalPlayerVisualIndex;
            if (MenuUIHandler::Instance != nullptr) join.PersistedData = MenuUIHandler::Instance->playerPersistedData;
            const bm::Entity rpc = ecb.CreateEntity();
            ecb.AddComponent(rpc, join);
            ecb.AddComponent(rpc, bm::SendRpcCommandRequest{});
            // Set at once rather than on playback, so it also works within this loop: of two ready
            // requests in one update, the first sends the join and the second only has its
            // entities destroyed.
            joinSentOn_ = connection.entity;
            bm::Log::Info("Joining as Spectator : {0}", TrueFalse(singleton.Spectator));
        }
        // Runs whether or not a join was sent; a request left alive would be picked up again in
        // every update.
        if (world.Exists(scene)) ecb.DestroyEntity(scene);
        if (world.Exists(request)) ecb.DestroyEntity(request);
    }
}

// Handles acceptance only between getting a network id and going in game. The in-game mark is
// recorded in the command buffer while the connection snapshot stays as it was, so steps that need
// an in-game connection, such as the spectator camera change, start in a later update.
void ClientGameSystem::HandlePendingJoinRequest(bm::EntityCommandBuffer& ecb, Singleton& singleton,
                                                const GameResources& resources, const Connection& connection) {
    if (!connection.HasNetworkId() || connection.inGame) return;
    bm::World& world = GetWorld();
    // HandleDisconnect adds to this timer only while there is no network id. Clearing it here
    // means a connection that later drops gets the whole join timeout again, without the time
    // spent on first connecting.
    singleton.TimeWithoutAConnection = 0.0f;

    const std::vector<bm::Entity> accepted =
        world.CreateQuery(bm::QueryDesc().WithAll<ServerGameSystem::JoinRequestAccepted, bm::ReceiveRpcCommandRequest>())
            .ToEntityArray();
    for (const bm::Entity rpc : accepted) {
        const ServerGameSystem::JoinRequestAccepted message = world.GetComponent<ServerGameSystem::JoinRequestAccepted>(rpc);
        ecb.AddComponent<bm::NetworkStreamInGame>(connection.entity);
        if (ChangeMaterialProperty* dayNight = ChangeMaterialProperty::Instance) {
            dayNight->m_DayNightCycleInfo.startTime = message.currentDayNightTime;
            dayNight->m_DayNightCycleInfo.minuteDuration = message.minuteDuration;
        }
        bm::Log::Info("CurrentDayNightTime : {0} || minuteDuration : {1}", message.currentDayNightTime, message.minuteDuration);
        if (singleton.Spectator) {
            singleton.currentSpectatorCameraIndex = 0;
            TellQueueScreenCamera(0);
            const std::vector<glm::mat4> points = CurrentSpectatorPoints();
            // On a map without points the all-zero matrix stands in, which PoseOf turns into the
            // origin with no rotation.
            PlaceSpectatorCamera(ecb, resources, points.empty() ? glm::mat4(0.0f) : points.front());
        }
        if (world.Exists(rpc)) ecb.DestroyEntity(rpc);
    }
}

void ClientGameSystem::HandleCharacterSetupAndDestruction(bm::EntityCommandBuffer& ecb, Singleton& singleton,
                                                          const Connection& connection) {
    if (!connection.HasNetworkId()) return;
    bm::World& world = GetWorld();

    const std::vector<bm::Entity> local = world.CreateQuery(UninitializedLocalCharacters()).ToEntityArray();
    for (const bm::Entity character : local) {
        // The flag limits the removal to once per update, even if several local characters are set
        // up together. A camera queued earlier in this update is not in the query yet, so it is
        // checked and destroyed by its own handle.
        if (!spectatorCamerasRemoved_ && (!spectatorCamerasQuery_.IsEmpty() || !queuedSpectatorCamera_.IsNull())) {
            ecb.DestroyEntities(spectatorCamerasQuery_);
            if (!queuedSpectatorCamera_.IsNull()) ecb.DestroyEntity(queuedSpectatorCamera_);
            bm::Log::Info("Removed Spectator Camera");
        }
        // Set even when there was no camera to remove. From here on PlaceSpectatorCamera must not
        // reuse a camera found by query, since it is already due for destruction, nor the queued
        // handle, which is cleared next.
        spectatorCamerasRemoved_ = true;
        queuedSpectatorCamera_ = bm::Entity::Null;

        const bm::Entity player = world.GetComponent<OwningPlayer>(character).Entity;
        const bool hasPlayer = world.HasComponent<ThirdPersonPlayer>(player);
        if (hasPlayer) {
            ThirdPersonCharacterComponent component = world.GetComponent<ThirdPersonCharacterComponent>(character);
            component.ViewEntity = world.GetComponent<ThirdPersonPlayer>(player).ControlledCamera;
            // Recorded, not applied, so later steps of this update still read the old ViewEntity.
            ecb.SetComponent(character, component);
        }
        ecb.AddComponent<CharacterInitialized>(character);
        if (MenuUIHandler* menu = MenuUIHandler::Instance) {
            menu->OnCharacterInstantiated();
            // The stopwatch goes on from the persisted time instead of zero. With 120 seconds
            // stored, the first counted frame of 0.02 seconds shows 120.02.
            singleton.PlayerStopWatchTimer = menu->playerPersistedData.StopwatchTimer;
        }
    }

    const std::vector<bm::Entity> remote = world.CreateQuery(UninitializedRemoteCharacters()).ToEntityArray();
    for (const bm::Entity character : remote) {
        const bm::Entity player = world.GetComponent<OwningPlayer>(character).Entity;
        if (!world.HasComponent<ThirdPersonPlayer>(player)) continue;  // its player has not arrived yet
        // A remote character is tagged only once its player is there; until then it keeps matching
        // the query and is looked at again in each update.
        ecb.AddComponent<CharacterInitialized>(character);
    }
}

// Writes straight to the world rather than through the command buffer, so the new target holds at
// once. It compares first and writes only on a change.
void ClientGameSystem::HandleCommandTarget(const Connection& connection) {
    bm::World& world = GetWorld();
    if (connection.entity.IsNull() || !world.Exists(connection.entity) || !world.HasComponent<bm::CommandTarget>(connection.entity))
        return;
    const std::vector<bm::Entity> players =
        world.CreateQuery(bm::QueryDesc().WithAll<ThirdPersonPlayer, bm::GhostOwnerIsLocal>()).ToEntityArray();
    // With no local player the target becomes Null, which also clears a target left from a player
    // that is gone.
    const bm::Entity player = players.empty() ? bm::Entity::Null : players.front();
    if (world.GetComponent<bm::CommandTarget>(connection.entity).targetEntity != player)
        world.SetComponent(connection.entity, bm::CommandTarget{player});
}

}  // namespace game
