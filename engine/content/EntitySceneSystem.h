// Reads and bakes the requested scenes of its world, oldest request first, in the initialization group.
#pragma once

#include "engine/content/EntitySceneContent.h"
#include "engine/ecs/BeginInitializationEntityCommandBufferSystem.h"
#include "engine/ecs/Entity.h"
#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/InitializationSystemGroup.h"
#include "engine/ecs/SystemBase.h"

namespace bm {

// Reads and bakes the requested scenes of its world, oldest request first.
class EntitySceneSystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<InitializationSystemGroup>().UpdateAfter<BeginInitializationEntityCommandBufferSystem>().RunsIn(kWorldRoles);
    }
    void OnCreate() override;
    void OnUpdate() override;

    void SetContent(EntitySceneContent content) { content_ = content; }
    const EntitySceneContent& Content() const { return content_; }

private:
    void LoadOne(Entity sceneEntity);

    EntitySceneContent content_;
    EntityQuery requests_;
};

}  // namespace bm
