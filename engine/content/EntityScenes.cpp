// Entity-scene requests, their baking at the system's update, and unloading.
#include "engine/content/EntityScenes.h"

#include "engine/content/EntitySceneSystem.h"
#include "engine/content/RequestSceneLoaded.h"
#include "engine/content/SceneBakedEntity.h"
#include "engine/content/SceneReference.h"
#include "engine/core/Log.h"

#include <atomic>

namespace bm {

namespace {

// Set once at start-up by the program; read when worlds create their scene system.
std::atomic<const ContentLibrary*> defaultLibrary{nullptr};
std::atomic<const BakerRegistry*> defaultBakers{nullptr};

}  // namespace

// A scene system copies this pair once, in its OnCreate, so a later call here does not reach
// worlds whose system already exists; those need Install.
void EntityScenes::SetDefaultContent(const ContentLibrary* library, const BakerRegistry* bakers) {
    defaultLibrary.store(library);
    defaultBakers.store(bakers);
}

// Both pointers are null until SetDefaultContent is called; LoadOne reports an error if either is
// still null when a request comes up.
EntitySceneContent EntityScenes::DefaultContent() { return EntitySceneContent{defaultLibrary.load(), defaultBakers.load()}; }

void EntityScenes::Install(World& world, const ContentLibrary& library, const BakerRegistry& bakers) {
    world.GetOrCreateSystem<EntitySceneSystem>().SetContent(EntitySceneContent{&library, &bakers});
}

Entity EntityScenes::LoadSceneAsync(World& world, const EntitySceneReference& scene) {
    // Without the system nothing would pick up the request and the scene would stay Loading.
    world.GetOrCreateSystem<EntitySceneSystem>();
    const Entity entity = world.CreateEntity();
    world.AddComponent<SceneReference>(entity, SceneReference{scene});
    // LoadOne sets this component but does not add it, so it has to be on the entity from the
    // start.
    world.AddComponent<SceneLoadState>(entity, SceneLoadState{EntitySceneState::Loading});
    world.AddComponent<RequestSceneLoaded>(entity);
    world.SetName(entity, scene.Name.View());
    return entity;
}

Entity EntityScenes::LoadSceneAsync(World& world, std::string_view sceneName) {
    return LoadSceneAsync(world, EntitySceneReference::FromName(sceneName));
}

EntitySceneState EntityScenes::GetState(const World& world, Entity sceneEntity) {
    // An entity that is gone, or that has no load state, counts as Failed, so a caller polling for
    // the end of Loading does not wait on it forever.
    if (!world.Exists(sceneEntity) || !world.HasComponent<SceneLoadState>(sceneEntity)) return EntitySceneState::Failed;
    return world.GetComponent<SceneLoadState>(sceneEntity).State;
}

bool EntityScenes::IsSceneLoaded(const World& world, Entity sceneEntity) {
    return world.Exists(sceneEntity) && world.HasComponent<SceneLoadState>(sceneEntity) &&
           world.GetComponent<SceneLoadState>(sceneEntity).State == EntitySceneState::Loaded;
}

void EntityScenes::UnloadScene(World& world, Entity sceneEntity) {
    if (!world.Exists(sceneEntity) || !world.HasComponent<SceneReference>(sceneEntity)) return;
    std::vector<Entity> baked;
    // A load that is still queued or has failed left no buffer, and the list then stays empty.
    if (world.HasBuffer<SceneBakedEntity>(sceneEntity)) {
        auto buffer = world.GetBuffer<SceneBakedEntity>(sceneEntity);
        // The handles are copied out before anything is destroyed, so the loop below does not read
        // the buffer while the world changes.
        for (int i = 0; i < buffer.Length(); ++i) baked.push_back(buffer[i].Value);
    }
    // Newest first, so group roots go before the members they would otherwise take with them.
    for (auto it = baked.rbegin(); it != baked.rend(); ++it) {
        // A baked entity may have been destroyed since the load.
        if (world.Exists(*it)) world.DestroyEntity(*it);
    }
    // A request still queued goes with its entity, so the system no longer finds it.
    world.DestroyEntity(sceneEntity);
}

void RegisterContentSystems(SystemRegistry& registry) { registry.Add<EntitySceneSystem>(); }

}  // namespace bm
