// The orbit camera's predicted simulation: yaw, pitch and zoom from this update's control, and
// the camera's local transform around the followed character's simulated pose.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "engine/net/PredictedSimulationSystemGroup.h"
#include "engine/net/PredictedFixedStepSimulationSystemGroup.h"
#include "game/player/ThirdPersonCharacterVariableUpdateSystem.h"
#include "game/player/ThirdPersonPlayerSystems.h"

namespace game {

class OrbitCameraSimulationSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::PredictedSimulationSystemGroup>()
            .UpdateAfter<bm::PredictedFixedStepSimulationSystemGroup>()
            .UpdateAfter<ThirdPersonCharacterVariableUpdateSystem>()
            .UpdateAfter<ThirdPersonPlayerVariableStepControlSystem>();
    }
    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityQuery cameras_;
};

}  // namespace game
