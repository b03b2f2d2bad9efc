// Spawns the copies of baked instanced decorations in the client world, once per decoration,
// as soon as that world exists. Client worlds only.
#pragma once

#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/PresentationSystemGroup.h"
#include "engine/ecs/SystemBase.h"

namespace game {

class MeshInstanceSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::PresentationSystemGroup>().RunsIn(bm::WorldFlags::Client);
    }
    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityQuery decorations_;
};

}  // namespace game
