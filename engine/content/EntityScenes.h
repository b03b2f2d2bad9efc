// Loading entity scenes into a world. A load is requested at once and returns the scene entity;
// the content is read and baked when the world's EntitySceneSystem next runs (initialization
// group), so loading is asynchronous to callers and its result does not depend on timing.
// Unloading destroys every entity the load made, and the scene entity.
#pragma once

#include "engine/content/BakerRegistry.h"
#include "engine/content/ContentLibrary.h"
#include "engine/content/EntitySceneContent.h"
#include "engine/content/EntitySceneReference.h"
#include "engine/content/SceneLoadState.h"
#include "engine/ecs/InitializationSystemGroup.h"
#include "engine/ecs/EntityCommandBufferSystem.h"
#include "engine/ecs/BeginInitializationEntityCommandBufferSystem.h"
#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/SystemBase.h"

#include <string_view>

namespace bm {

class EntityScenes {
public:
    // The content used by worlds that were not given their own with Install. The objects must
    // outlive every world that uses them.
    static void SetDefaultContent(const ContentLibrary* library, const BakerRegistry* bakers);
    static EntitySceneContent DefaultContent();
    // Makes sure the world has an EntitySceneSystem and gives it this content.
    static void Install(World& world, const ContentLibrary& library, const BakerRegistry& bakers);

    // Queues the load and returns the scene entity, which exists at once.
    static Entity LoadSceneAsync(World& world, const EntitySceneReference& scene);
    static Entity LoadSceneAsync(World& world, std::string_view sceneName);
    // True once every entity of the scene is in the world.
    static bool IsSceneLoaded(const World& world, Entity sceneEntity);
    // Loading while queued; Failed when the content was faulty (the error was logged).
    static EntitySceneState GetState(const World& world, Entity sceneEntity);
    // Destroys the scene's entities and the scene entity; a queued load is dropped.
    static void UnloadScene(World& world, Entity sceneEntity);
};

// The content module's systems, for the program's explicit system registration.
void RegisterContentSystems(SystemRegistry& registry);

}  // namespace bm
