// Baking each requested scene at the system's update; a faulty scene is logged and marked failed.
#include "engine/content/EntitySceneSystem.h"

#include "engine/content/ContentLibrary.h"
#include "engine/content/EntitySceneBaker.h"
#include "engine/content/EntityScenes.h"
#include "engine/content/RequestSceneLoaded.h"
#include "engine/content/SceneBakedEntity.h"
#include "engine/content/SceneReference.h"
#include "engine/core/Log.h"

#include <string>
#include <vector>

namespace bm {

// Bakes the scene named by each entity that carries both a SceneReference and a
// RequestSceneLoaded. OnCreate takes the default content and builds the query, OnUpdate walks the
// matches, and LoadOne loads, bakes and writes the outcome to SceneLoadState. A successful load
// also leaves a SceneBakedEntity buffer on the scene entity, which EntityScenes::UnloadScene reads
// later.
void EntitySceneSystem::OnCreate() {
    content_ = EntityScenes::DefaultContent();
    QueryDesc desc;
    desc.WithAll(TypeIndexOf<SceneReference>(), Access::Read).WithAll(TypeIndexOf<RequestSceneLoaded>(), Access::Read);
    requests_ = GetEntityQuery(desc);
    RequireForUpdate(requests_);
}

void EntitySceneSystem::OnUpdate() {
    for (const Entity sceneEntity : requests_.ToEntityArray()) LoadOne(sceneEntity);
}

void EntitySceneSystem::LoadOne(Entity sceneEntity) {
    World& world = GetWorld();
    const std::string name = world.GetComponent<SceneReference>(sceneEntity).Scene.Name.ToString();
    // The request goes before the outcome is known, so a faulty scene is tried once and not again
    // at every update.
    world.RemoveComponent<RequestSceneLoaded>(sceneEntity);

    ContentDiagnostics diagnostics;
    std::vector<Entity> made;
    bool loaded = false;
    if (!content_.Library || !content_.Bakers) {
        diagnostics.Error({name, {}, {}, "world '" + world.Name() + "' has no content to load entity scenes from"});
    } else if (auto document = content_.Library->Load(name, diagnostics); document && !diagnostics.HasErrors()) {
        // Warnings alone do not stop the bake; a null document or an error does.
        loaded = EntitySceneBaker(world, *content_.Library, *content_.Bakers, diagnostics).Bake(*document, made);
    }
    diagnostics.Log("[Content]");
    if (!loaded || diagnostics.HasErrors()) {
        Log::Error("[Content] Entity scene '{0}' was not loaded into world '{1}'", name, world.Name());
        world.SetComponent<SceneLoadState>(sceneEntity, SceneLoadState{EntitySceneState::Failed});
        return;
    }
    // Reached only after a successful bake, so a failed scene entity gets no buffer from this
    // load.
    auto buffer = world.AddBuffer<SceneBakedEntity>(sceneEntity);
    for (const Entity entity : made) buffer.Add(SceneBakedEntity{entity});
    world.SetComponent<SceneLoadState>(sceneEntity, SceneLoadState{EntitySceneState::Loaded});
}

}  // namespace bm
