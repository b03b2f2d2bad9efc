// Turns every simulated character toward its control's rotation vector once per predicted
// update, after the fixed steps and the variable-step control.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "engine/net/PredictedSimulationSystemGroup.h"
#include "engine/net/PredictedFixedStepSimulationSystemGroup.h"
#include "game/player/ThirdPersonPlayerSystems.h"

namespace game {

class ThirdPersonCharacterVariableUpdateSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::PredictedSimulationSystemGroup>()
            .UpdateAfter<bm::PredictedFixedStepSimulationSystemGroup>()
            .UpdateAfter<ThirdPersonPlayerVariableStepControlSystem>()
            .RunsIn(bm::WorldFlags::Server | bm::WorldFlags::Client);
    }
    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityQuery characterQuery_;
};

}  // namespace game
