// Server match loop: singleton creation and join acceptance once the map scene is in.
#include "game/startup/ServerGameSystem.h"

#include "engine/core/Log.h"
#include "engine/ecs/EntityCommandBufferSystem.h"
#include "game/startup/GameResources.h"
#include "game/startup/SceneLoadRequest.h"

namespace game {

// Holds the server's match state in a singleton and opens it to joins once a requested scene has
// loaded. Updates wait for GameResources to exist; each one then fills in the resource entity if
// it is still null and checks the waiting requests. Creating the singleton here lets OnUpdate
// fetch it without a check.
void ServerGameSystem::OnCreate() {
    RequireForUpdate<GameResources>();
    bm::World& world = GetWorld();
    const bm::Entity entity = world.CreateEntity();
    world.AddComponent(entity, Singleton{});
    world.SetName(entity, "ServerGameSystem.Singleton");
}

void ServerGameSystem::OnUpdate() {
    bm::World& world = GetWorld();
    Singleton& singleton = world.GetSingletonRW<Singleton>();
    if (singleton.gameResourceEntity.IsNull()) singleton.gameResourceEntity = world.GetSingletonEntity<GameResources>();
    HandleAcceptJoinsOncePendingScenesAreLoaded(singleton);
}

void ServerGameSystem::HandleAcceptJoinsOncePendingScenesAreLoaded(Singleton& singleton) {
    bm::World& world = GetWorld();
    const auto requests = Query<const AcceptJoinsOnceScenesLoadedRequest>().ToEntityArray();
    if (requests.empty()) return;
    auto& ecb = world.GetSingleton<bm::BeginSimulationEntityCommandBufferSystem::Singleton>().CreateCommandBuffer();
    for (const bm::Entity request : requests) {
        const bm::Entity pending = world.GetComponent<AcceptJoinsOnceScenesLoadedRequest>(request).PendingSceneLoadRequest;
        // A request whose scene load entity is gone, or not loaded yet, is left alone and looked
        // at again next update.
        if (!world.Exists(pending) || !world.HasComponent<SceneLoadRequest>(pending)) continue;
        if (!world.GetComponent<SceneLoadRequest>(pending).IsLoaded) continue;
        singleton.AcceptJoins = true;
        // Destruction is recorded in the command buffer and happens at its playback, while
        // AcceptJoins changes at once.
        ecb.DestroyEntity(pending);
        ecb.DestroyEntity(request);
        bm::Log::Info("[Server] AcceptJoins : {0}", singleton.AcceptJoins ? "True" : "False");
    }
}

}  // namespace game
