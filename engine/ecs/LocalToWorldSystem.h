// LocalToWorld for roots from their LocalTransform, then for children down the Child lists.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/ParentSystem.h"
#include "engine/ecs/SystemBase.h"
#include "engine/ecs/TransformSystemGroup.h"

#include <glm/mat4x4.hpp>
#include <unordered_map>

namespace bm {

class LocalToWorldSystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<TransformSystemGroup>().UpdateAfter<ParentSystem>().RunsIn(kWorldRoles);
    }
    void OnCreate() override;
    void OnUpdate() override;

private:
    bool IsOverridden(const Archetype& archetype);
    void UpdateChildren(Entity parent, const glm::mat4& parentWorld, int depth);

    EntityQuery roots_;
    EntityQuery rootsWithChildren_;
    std::unordered_map<const Archetype*, bool> overridden_;
};

}  // namespace bm
