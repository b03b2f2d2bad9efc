// The systems that keep transforms current: child lists from parent links, then world matrices
// down each hierarchy.
#pragma once

#include "engine/ecs/ComponentSystemGroup.h"
#include "engine/ecs/EntityCommandBufferSystem.h"
#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/EndSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/Transforms.h"

#include <unordered_map>

namespace bm {

// Near the end of simulation, before the end-simulation command buffer.
class TransformSystemGroup : public ComponentSystemGroup {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<SimulationSystemGroup>().OrderLast().UpdateBefore<EndSimulationEntityCommandBufferSystem>().RunsIn(kWorldRoles);
    }
};

// Rebuilds the Child buffers from Parent components; drops Parent links to entities that are gone.
class ParentSystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) { d.InGroup<TransformSystemGroup>().OrderFirst().RunsIn(kWorldRoles); }
    void OnCreate() override;
    void OnUpdate() override;

private:
    EntityQuery withParent_;
    EntityQuery withChildren_;
};

// LocalToWorld for roots from their LocalTransform, then for children down the Child lists.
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
