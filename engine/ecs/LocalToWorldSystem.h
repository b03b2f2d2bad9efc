// LocalToWorld for roots from their LocalTransform, then for children down the Child lists; both
// passes run on the workers (roots by chunk, hierarchies by root).
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/ParentSystem.h"
#include "engine/ecs/SystemBase.h"
#include "engine/ecs/TransformSystemGroup.h"

#include <glm/mat4x4.hpp>
#include <cstdint>
#include <vector>

namespace bm {

class LocalToWorldSystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<TransformSystemGroup>().UpdateAfter<ParentSystem>().RunsIn(kWorldRoles);
    }
    void OnCreate() override;
    void OnUpdate() override;

private:
    struct Lookups;
    // Whether the archetype's LocalToWorld belongs to a write group (someone else writes it).
    static bool ComputeOverridden(const Archetype& archetype);
    // From the cache, which the main thread fills before the workers read it.
    bool IsOverridden(const Archetype& archetype) const;
    void CacheArchetypes();
    void UpdateChildren(const Lookups& lookups, Entity parent, const glm::mat4& parentWorld, int depth) const;

    EntityQuery roots_;
    EntityQuery rootsWithChildren_;
    std::vector<uint8_t> overridden_;  // by archetype id: 1 when its LocalToWorld is written elsewhere
};

}  // namespace bm
