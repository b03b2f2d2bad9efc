// Rebuilds the Child buffers from Parent components; drops Parent links to entities that are gone.
#pragma once

#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/SystemBase.h"
#include "engine/ecs/TransformSystemGroup.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace bm {

class ParentSystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) { d.InGroup<TransformSystemGroup>().OrderFirst().RunsIn(kWorldRoles); }
    void OnCreate() override;
    void OnUpdate() override;

private:
    struct ChunkLinks {
        std::vector<std::pair<Entity, Entity>> links;  // (parent, child), in the chunk's order
        std::vector<Entity> orphans;
    };

    EntityQuery withParent_;
    EntityQuery withChildren_;
    std::vector<ChunkLinks> perChunk_;
    std::vector<uint32_t> start_, next_;  // by parent index: where its children start, the next free place
    std::vector<Entity> parentAt_, children_, parents_;
    std::vector<std::vector<Entity>> childless_;
};

}  // namespace bm
