// Where the character package runs in a frame: its physics-update group inside each predicted
// fixed step (after the physics world is stepped), which first moves every tracked pose on by one
// step so platforms and characters know where they were and are.
#pragma once

#include "engine/ecs/ComponentSystemGroup.h"
#include "engine/ecs/SystemBase.h"
#include "engine/net/PredictedSimulationSystemGroup.h"
#include "engine/net/PredictedFixedStepSimulationSystemGroup.h"
#include "engine/physics/PhysicsSystems.h"

namespace bm {

class KinematicCharacterPhysicsUpdateGroup : public ComponentSystemGroup {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<PredictedFixedStepSimulationSystemGroup>().UpdateAfter<PhysicsSystemGroup>().RunsIn(WorldFlags::Server |
                                                                                                      WorldFlags::Client);
    }
};

// Previous pose = current pose, current pose = the transform, once per fixed step.
class TrackedTransformFixedSimulationSystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<KinematicCharacterPhysicsUpdateGroup>().OrderFirst().RunsIn(WorldFlags::Server | WorldFlags::Client);
    }
    void OnUpdate() override;
};

void RegisterCharacterSystems(SystemRegistry& registry);

}  // namespace bm
