// The command-buffer system first in presentation (local and client worlds).
#pragma once

#include "engine/ecs/PresentationSystemGroup.h"
#include "engine/ecs/EntityCommandBufferSystem.h"
#include "engine/ecs/BeginInitializationEntityCommandBufferSystem.h"
#include "engine/ecs/EndInitializationEntityCommandBufferSystem.h"
#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/EndSimulationEntityCommandBufferSystem.h"

namespace bm {

// Puts a command-buffer system at the front of PresentationSystemGroup and creates its singleton
// entity on creation; the singleton template takes this class as its argument, so its type differs
// from those of the other command-buffer systems.
class BeginPresentationEntityCommandBufferSystem : public EntityCommandBufferSystem {
public:
    using Singleton = CommandBufferSingleton<BeginPresentationEntityCommandBufferSystem>;
    static void Declare(SystemDeclaration& d) {
        // Narrower than the kWorldRoles used by the initialization counterpart: only these two
        // flags are named.
        d.InGroup<PresentationSystemGroup>().OrderFirst().RunsIn(WorldFlags::Local | WorldFlags::Client);
    }
    void OnCreate() override { CreateSingletonEntity<Singleton>(); }
};

BM_COMPONENT(BeginPresentationEntityCommandBufferSystem::Singleton);

}  // namespace bm
