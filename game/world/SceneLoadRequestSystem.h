// Starts the loads that scene-load requests list and keeps each request's IsLoaded current.
// Runs in every world; the request entity belongs to whoever waits on it and is never destroyed
// here, nor are the loaded scenes unloaded.
#pragma once

#include "engine/ecs/EntityCommandBuffer.h"
#include "engine/ecs/SystemBase.h"
#include "game/world/SceneLoadRequest.h"

#include <vector>

namespace game {

class SceneLoadRequestSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) { d.RunsIn(bm::kWorldRoles); }

    static bm::Entity CreateSceneLoadRequest(bm::World& world, const bm::EntitySceneReference& sceneReference);
    static bm::Entity CreateSceneLoadRequest(bm::World& world, std::vector<bm::EntitySceneReference>& sceneReferences,
                                             bool autoDisposeList);
    // Deferred: the returned entity is the buffer's placeholder until it is played back.
    static bm::Entity CreateSceneLoadRequest(bm::EntityCommandBuffer& ecb, const bm::EntitySceneReference& sceneReference);
    static bm::Entity CreateSceneLoadRequest(bm::EntityCommandBuffer& ecb,
                                             std::vector<bm::EntitySceneReference>& sceneReferences,
                                             bool autoDisposeList);

    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityQuery _sceneLoadRequestQuery;
    bm::EntityQuery requests_;
};

}  // namespace game
