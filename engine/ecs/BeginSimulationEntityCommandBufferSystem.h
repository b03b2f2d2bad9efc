// The command-buffer system first in simulation: what systems queue here lands at the start
// of the next simulation update.
#pragma once

#include "engine/ecs/SimulationSystemGroup.h"
#include "engine/ecs/EntityCommandBufferSystem.h"
#include "engine/ecs/BeginInitializationEntityCommandBufferSystem.h"
#include "engine/ecs/EndInitializationEntityCommandBufferSystem.h"
#include "engine/ecs/EndSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/BeginPresentationEntityCommandBufferSystem.h"

namespace bm {

// First in simulation: what systems queue here lands at the start of the next simulation update.
class BeginSimulationEntityCommandBufferSystem : public EntityCommandBufferSystem {
public:
    using Singleton = CommandBufferSingleton<BeginSimulationEntityCommandBufferSystem>;
    static void Declare(SystemDeclaration& d) { d.InGroup<SimulationSystemGroup>().OrderFirst().RunsIn(kWorldRoles); }
    void OnCreate() override { CreateSingletonEntity<Singleton>(); }
};

BM_COMPONENT(BeginSimulationEntityCommandBufferSystem::Singleton);

}  // namespace bm
