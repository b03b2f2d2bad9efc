// The command-buffer system last in simulation: what systems queue here lands at the end of
// this frame's simulation.
#pragma once

#include "engine/ecs/SimulationSystemGroup.h"
#include "engine/ecs/EntityCommandBufferSystem.h"
#include "engine/ecs/BeginInitializationEntityCommandBufferSystem.h"
#include "engine/ecs/EndInitializationEntityCommandBufferSystem.h"
#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/BeginPresentationEntityCommandBufferSystem.h"

namespace bm {

class EndSimulationEntityCommandBufferSystem : public EntityCommandBufferSystem {
public:
    using Singleton = CommandBufferSingleton<EndSimulationEntityCommandBufferSystem>;
    static void Declare(SystemDeclaration& d) { d.InGroup<SimulationSystemGroup>().OrderLast().RunsIn(kWorldRoles); }
    void OnCreate() override { CreateSingletonEntity<Singleton>(); }
};

BM_COMPONENT(EndSimulationEntityCommandBufferSystem::Singleton);

}  // namespace bm
