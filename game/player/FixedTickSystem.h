// Counts the fixed simulation steps a world has run, in a singleton, for FixedInputEvent.
#pragma once

#include "engine/ecs/ComponentSystemGroup.h"
#include "engine/ecs/SystemBase.h"
#include "engine/ecs/TypeDescription.h"
#include "engine/ecs/WorldFlags.h"
#include "engine/ecs/FixedStepSimulationSystemGroup.h"

#include <cstdint>

namespace game {

class FixedTickSystem : public bm::SystemBase {
public:
    struct Singleton {
        uint32_t Tick = 0;
    };

    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::FixedStepSimulationSystemGroup>().OrderLast().RunsIn(bm::kWorldRoles);
    }
    void OnCreate() override;
    void OnUpdate() override;
};

BM_COMPONENT(FixedTickSystem::Singleton, BM_FIELD(Tick, bm::DontReplicate()));

}  // namespace game
