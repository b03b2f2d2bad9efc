// Scene-load requests: creation (at once or through a command buffer) and the per-update pass
// that starts loads and recomputes IsLoaded.
#include "game/world/SceneLoadRequestSystem.h"

#include "engine/content/EntityScenes.h"
#include "engine/content/SceneReference.h"

namespace game {

// Builds request entities and drives them to completion. The creation overloads write an unloaded
// flag and one buffer element per scene, either straight into the world or as recorded commands.
// OnUpdate then works in two passes: the first refreshes IsLoaded on requests whose loads have all
// been started and collects the others, and the second starts what those still lack. A request can
// therefore report loaded at the earliest in the update after its loads began.
bm::Entity SceneLoadRequestSystem::CreateSceneLoadRequest(bm::World& world, const bm::EntitySceneReference& sceneReference) {
    std::vector<bm::EntitySceneReference> one{sceneReference};
    return CreateSceneLoadRequest(world, one, false);
}

bm::Entity SceneLoadRequestSystem::CreateSceneLoadRequest(bm::World& world,
                                                          std::vector<bm::EntitySceneReference>& sceneReferences,
                                                          bool autoDisposeList) {
    const bm::Entity request = world.CreateEntity();
    world.AddComponent(request, SceneLoadRequest{false});
    auto buffer = world.AddBuffer<SceneIdentifier>(request);
    for (const auto& reference : sceneReferences) buffer.Add(SceneIdentifier(reference));
    // With autoDisposeList the caller's own vector is emptied once its references are copied.
    if (autoDisposeList) sceneReferences.clear();
    return request;
}

bm::Entity SceneLoadRequestSystem::CreateSceneLoadRequest(bm::EntityCommandBuffer& ecb,
                                                          const bm::EntitySceneReference& sceneReference) {
    std::vector<bm::EntitySceneReference> one{sceneReference};
    return CreateSceneLoadRequest(ecb, one, false);
}

bm::Entity SceneLoadRequestSystem::CreateSceneLoadRequest(bm::EntityCommandBuffer& ecb,
                                                          std::vector<bm::EntitySceneReference>& sceneReferences,
                                                          bool autoDisposeList) {
    // The placeholder is valid as a target for the later commands of this same buffer.
    const bm::Entity request = ecb.CreateEntity();
    ecb.AddComponent(request, SceneLoadRequest{false});
    auto buffer = ecb.AddBuffer<SceneIdentifier>(request);
    for (const auto& reference : sceneReferences) buffer.Add(SceneIdentifier(reference));
    if (autoDisposeList) sceneReferences.clear();
    return request;
}

void SceneLoadRequestSystem::OnCreate() {
    _sceneLoadRequestQuery = Query<const SceneLoadRequest, const SceneIdentifier>();
    requests_ = Query<SceneLoadRequest>();
    // Updates run only while some entity has both the flag and the buffer; the loop walks the
    // wider requests_ query, hence its HasBuffer check.
    RequireForUpdate(_sceneLoadRequestQuery);
}

void SceneLoadRequestSystem::OnUpdate() {
    bm::World& world = GetWorld();
    // Starts are put off until the loop ends, because they create entities while buffers are being
    // read.
    std::vector<bm::Entity> toStart;
    for (const bm::Entity entity : requests_.ToEntityArray()) {
        if (!world.HasBuffer<SceneIdentifier>(entity)) continue;
        auto scenes = world.GetBuffer<SceneIdentifier>(entity);
        bool pending = false;
        // Stays true for an empty list, so a request without scenes counts as loaded.
        bool loaded = true;
        for (int i = 0; i < scenes.Length(); ++i) {
            const SceneIdentifier& scene = scenes[i];
            // One unstarted scene sends the whole request to the second pass, and IsLoaded keeps
            // its old value for this update.
            if (scene.SceneEntity.IsNull()) {
                pending = true;
                break;
            }
            loaded = loaded && bm::EntityScenes::IsSceneLoaded(world, scene.SceneEntity);
        }
        if (pending) {
            toStart.push_back(entity);
        } else {
            world.GetComponentRW<SceneLoadRequest>(entity).IsLoaded = loaded;
        }
    }
    for (const bm::Entity entity : toStart) {
        // Checked again, since loads started for earlier requests have changed the world.
        if (!world.Exists(entity) || !world.HasBuffer<SceneIdentifier>(entity)) continue;
        // Copied first: starting a load creates entities, which may move buffer storage.
        std::vector<SceneIdentifier> scenes;
        {
            auto buffer = world.GetBuffer<SceneIdentifier>(entity);
            for (int i = 0; i < buffer.Length(); ++i) scenes.push_back(buffer[i]);
        }
        for (auto& scene : scenes) {
            // Only null entries are started, so a scene appended to an older request does not
            // reload the others.
            if (scene.SceneEntity.IsNull()) scene.SceneEntity = bm::EntityScenes::LoadSceneAsync(world, scene.SceneReference);
        }
        // Fetched anew because the earlier handle may be stale; the bounds cover a buffer whose
        // length has changed.
        auto buffer = world.GetBuffer<SceneIdentifier>(entity);
        for (int i = 0; i < buffer.Length() && i < static_cast<int>(scenes.size()); ++i) buffer[i] = scenes[size_t(i)];
    }
}

}  // namespace game
