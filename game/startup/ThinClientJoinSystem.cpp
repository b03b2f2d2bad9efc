// The thin client's join set-up, done with the client match loop's own join step but without the
// map, and its bounded reconnection.
#include "game/startup/ThinClientJoinSystem.h"

#include "engine/core/Log.h"
#include "engine/net/NetworkStreamConnection.h"
#include "engine/net/NetworkStreamDriver.h"
#include "game/common/GameResources.h"
#include "game/common/LocalGameData.h"
#include "game/match/ClientGameSystem.h"
#include "game/match/GameManagementSystem.h"
#include "game/world/SceneLoadRequest.h"

#include <cmath>

namespace game {

void ThinClientJoinSystem::OnCreate() { RequireForUpdate<GameResources>(); }

void ThinClientJoinSystem::OnUpdate() {
    TakeJoinRequests();
    if (!gaveUp_) WatchConnection();
}

void ThinClientJoinSystem::TakeJoinRequests() {
    bm::World& world = GetWorld();
    for (const bm::Entity requestEntity : Query<const GameManagementSystem::JoinRequest>().ToEntityArray()) {
        const GameManagementSystem::JoinRequest request = world.GetComponent<GameManagementSystem::JoinRequest>(requestEntity);
        world.DestroyEntity(requestEntity);
        // Only a map the game knows is joined, though its scene is never loaded here: a thin client
        // draws and simulates nothing, so the join goes out as soon as the connection has its id.
        bm::EntitySceneReference mapScene;
        if (!GameManagementSystem::FindMapScene(world, request.mapName, "Join", mapScene)) continue;
        world.AddComponent(world.CreateEntity(),
                           LocalGameData{request.LocalPlayerName, request.LocalPlayerId, request.LocalPlayerVisualIndex});
        world.GetSingletonRW<ClientGameSystem::Singleton>().Spectator = request.Spectator;
        JoinOnceConnected(world);
    }
}

void ThinClientJoinSystem::JoinOnceConnected(bm::World& world) {
    const bm::Entity loaded = world.CreateEntity();
    world.AddComponent(loaded, SceneLoadRequest{true});
    world.AddComponent(world.CreateEntity(), ClientGameSystem::JoinOnceScenesLoadedRequest{loaded});
}

void ThinClientJoinSystem::WatchConnection() {
    bm::World& world = GetWorld();
    // A thin client has no local world to dispose of it: the match loop's requests end here.
    world.DestroyEntities(Query<const GameManagementSystem::DisposeClientWorldRequest>());
    bm::NetworkStreamDriver driver;
    if (!world.TryGetSingleton(driver) || driver.Stream == nullptr) return;
    const bool linked = !Query<const bm::NetworkStreamConnection>().IsEmpty();
    if (linked) {
        sawConnection_ = true;
        server_ = driver.Stream->LastConnectEndpoint();
        return;
    }
    if (!sawConnection_) return;
    const double now = world.Time().ElapsedTime;
    if (!waiting_) {
        if (attempts_ >= kMaxConnectAttempts) return GiveUp();
        waiting_ = true;
        retryAt_ = now + kFirstRetryDelay * std::pow(2.0, attempts_ - 1);
        if (attempts_ == 1) {
            bm::Log::Warning("[ThinClient] {0}: the connection to {1} was refused or lost; trying {2} more times, further apart each time",
                             world.Name(), server_.ToString(), kMaxConnectAttempts - 1);
        }
        return;
    }
    if (now >= retryAt_) Reconnect();
}

void ThinClientJoinSystem::Reconnect() {
    bm::World& world = GetWorld();
    waiting_ = false;
    ++attempts_;
    bm::NetworkStreamDriver driver = world.GetSingleton<bm::NetworkStreamDriver>();
    if (driver.Stream->Connect(server_).IsNull()) return;
    JoinOnceConnected(world);
    auto& match = world.GetSingletonRW<ClientGameSystem::Singleton>();
    match.TimeWithoutAConnection = 0.0f;
    match.DisconnectionFramesCounter = 0;
    world.DestroyEntities(Query<const ClientGameSystem::DisconnectRequest>());
}

void ThinClientJoinSystem::GiveUp() {
    bm::World& world = GetWorld();
    gaveUp_ = true;
    bm::Log::Warning("[ThinClient] {0}: giving up on {1} after {2} attempts", world.Name(), server_.ToString(), attempts_);
    // Nothing is left to play: the match loop would only keep asking for a disposal that never comes.
    if (bm::SystemBase* match = world.GetExistingSystem<ClientGameSystem>()) match->Enabled = false;
}

}  // namespace game
