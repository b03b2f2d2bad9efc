// Lighting scenes follow their environment markers.
#include "game/world/client/RenderEnvironmentSystem.h"

#include "engine/ecs/EntityCommandBuffer.h"
#include "game/world/RenderEnvironment.h"
#include "game/world/client/LightingSceneCatalog.h"

namespace game {

void RenderEnvironmentSystem::OnCreate() {
    bm::World& world = GetWorld();
    const bm::Entity singleton = world.CreateEntity();
    world.AddComponent(singleton, Singleton{});
    world.SetName(singleton, "RenderEnvironmentSystem");
    // Satisfied by the entity made just above, so updates run even without markers.
    RequireForUpdate<Singleton>();
    // The cleanup component records that a marker was handled: a marker without it is new, and a
    // cleanup without its marker is gone. Each arrival and departure therefore matches one query
    // once.
    newMarkers_ = world.CreateQuery(bm::QueryDesc().WithAll<RenderEnvironment>().WithNone<RenderEnvironmentCleanup>());
    goneMarkers_ = world.CreateQuery(bm::QueryDesc().WithAll<RenderEnvironmentCleanup>().WithNone<RenderEnvironment>());
    catalog_ = LightingSceneCatalog::Current();
    if (catalog_ != nullptr) {
        subscription_ = catalog_->SceneLoaded().Subscribe([this](int32_t index) { OnSceneLoaded(index); });
    }
}

void RenderEnvironmentSystem::OnDestroy() {
    // The catalog is touched only while it is still the current one; a kept pointer to a replaced
    // catalog is dropped without being used.
    if (catalog_ != nullptr && LightingSceneCatalog::Current() == catalog_) catalog_->SceneLoaded().Unsubscribe(subscription_);
    catalog_ = nullptr;
}

// Only the scene requested last becomes active: after markers for 2 and then 5, the load of 2
// finishing changes nothing and that of 5 activates it.
void RenderEnvironmentSystem::OnSceneLoaded(int32_t buildIndex) {
    bm::World& world = GetWorld();
    if (!world.HasSingleton<Singleton>()) return;
    if (buildIndex == world.GetSingleton<Singleton>().ActiveLightingScene && catalog_ != nullptr) catalog_->SetActive(buildIndex);
}

void RenderEnvironmentSystem::OnUpdate() {
    bm::World& world = GetWorld();
    Singleton& singleton = world.GetSingletonRW<Singleton>();
    bm::EntityCommandBuffer ecb;
    newMarkers_.ForEach([&](bm::Entity marker, const RenderEnvironment& environment) {
        // Added before the index test, so a marker naming no scene also counts as handled and
        // leaves newMarkers_.
        ecb.AddComponent(marker, RenderEnvironmentCleanup{environment.LightingSceneIndex});
        if (environment.LightingSceneIndex < 0) return;
        if (catalog_ != nullptr) catalog_->LoadAdditive(environment.LightingSceneIndex);
        singleton.ActiveLightingScene = environment.LightingSceneIndex;
    });
    goneMarkers_.ForEach([&](bm::Entity marker, const RenderEnvironmentCleanup& cleanup) {
        // The marker's own lighting scene goes, whichever marker was processed last.
        if (cleanup.LightingSceneIndex >= 0 && catalog_ != nullptr) catalog_->Unload(cleanup.LightingSceneIndex);
        // Takes the entity out of goneMarkers_, so the unload is not repeated on the next update.
        ecb.RemoveComponent<RenderEnvironmentCleanup>(marker);
    });
    // Component changes wait until both loops have finished, as they alter what the two queries
    // match.
    ecb.Playback(world);
}

}  // namespace game
