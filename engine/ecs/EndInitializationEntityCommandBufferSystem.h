// The command-buffer system last in initialization.
#pragma once

#include "engine/ecs/InitializationSystemGroup.h"
#include "engine/ecs/EntityCommandBufferSystem.h"
#include "engine/ecs/BeginInitializationEntityCommandBufferSystem.h"
#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/EndSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/BeginPresentationEntityCommandBufferSystem.h"

namespace bm {

// Places a command-buffer system in the last bucket of the initialization group and gives it a
// singleton entity through which its buffers are reached.
class EndInitializationEntityCommandBufferSystem : public EntityCommandBufferSystem {
public:
    using Singleton = CommandBufferSingleton<EndInitializationEntityCommandBufferSystem>;
    static void Declare(SystemDeclaration& d) { d.InGroup<InitializationSystemGroup>().OrderLast().RunsIn(kWorldRoles); }
    void OnCreate() override { CreateSingletonEntity<Singleton>(); }
};

// Stands outside the class because a nested type is described in the namespace of its outer class.
BM_COMPONENT(EndInitializationEntityCommandBufferSystem::Singleton);

}  // namespace bm
