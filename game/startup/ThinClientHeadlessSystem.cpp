// Switches what a thin client does not need off in thin-client worlds, then itself.
#include "game/startup/ThinClientHeadlessSystem.h"

#include "engine/character/CharacterSystems.h"
#include "engine/ecs/FixedStepSimulationSystemGroup.h"
#include "engine/ecs/TransformSystemGroup.h"
#include "engine/net/CommandCompareSystemGroup.h"
#include "engine/net/PredictedSimulationSystemGroup.h"
#include "game/weapons/RaycastVisualEventLimitSystem.h"
#include "game/world/ParticleSystem.h"

namespace game {

namespace {

template <typename... Systems>
void SwitchOff(bm::World& world) {
    (
        [&world] {
            if (bm::SystemBase* system = world.GetExistingSystem<Systems>()) system->Enabled = false;
        }(),
        ...);
}

}  // namespace

void ThinClientHeadlessSystem::OnUpdate() {
    // The commands are stored and sent at the predicted tick without anything simulated up to
    // it, and nothing on a thin client reads the unique-input ticks the comparison keeps.
    SwitchOff<bm::TransformSystemGroup, bm::PredictedSimulationSystemGroup, bm::FixedStepSimulationSystemGroup,
              bm::CommandCompareSystemGroup, bm::TrackedTransformGhostPlacementSystem, ParticleSystem,
              RaycastVisualEventLimitSystem>(GetWorld());
    Enabled = false;
}

}  // namespace game
