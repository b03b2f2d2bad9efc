// The command-buffer system first in initialization.
#pragma once

#include "engine/ecs/InitializationSystemGroup.h"
#include "engine/ecs/EntityCommandBufferSystem.h"
#include "engine/ecs/EndInitializationEntityCommandBufferSystem.h"
#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/EndSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/BeginPresentationEntityCommandBufferSystem.h"

namespace bm {

// Puts a command-buffer system at the front of InitializationSystemGroup for the worlds in
// kWorldRoles and creates its singleton entity when the system is created.
class BeginInitializationEntityCommandBufferSystem : public EntityCommandBufferSystem {
public:
    using Singleton = CommandBufferSingleton<BeginInitializationEntityCommandBufferSystem>;
    static void Declare(SystemDeclaration& d) { d.InGroup<InitializationSystemGroup>().OrderFirst().RunsIn(kWorldRoles); }
    void OnCreate() override { CreateSingletonEntity<Singleton>(); }
};

// Stands after the class because the nested Singleton can be named only once the class is
// complete.
BM_COMPONENT(BeginInitializationEntityCommandBufferSystem::Singleton);

}  // namespace bm
