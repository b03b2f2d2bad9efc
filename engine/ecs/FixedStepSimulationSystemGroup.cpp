// The fixed-step group's place in the simulation and its rate manager, kept at the world's step.
#include "engine/ecs/FixedStepSimulationSystemGroup.h"

#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/FixedRateCatchUpManager.h"
#include "engine/ecs/SimulationSystemGroup.h"
#include "engine/ecs/World.h"

#include <memory>

namespace bm {

void FixedStepSimulationSystemGroup::Declare(SystemDeclaration& d) {
    d.InGroup<SimulationSystemGroup>().OrderFirst().UpdateAfter<BeginSimulationEntityCommandBufferSystem>().RunsIn(kWorldRoles);
}

void FixedStepSimulationSystemGroup::OnCreate() {
    SetRateManager(std::make_unique<FixedRateCatchUpManager>(GetWorld().FixedStepLength()));
}

void FixedStepSimulationSystemGroup::OnUpdate() {
    if (auto* fixed = dynamic_cast<FixedRateCatchUpManager*>(RateManager())) fixed->SetStepLength(GetWorld().FixedStepLength());
    ComponentSystemGroup::OnUpdate();
}

}  // namespace bm
