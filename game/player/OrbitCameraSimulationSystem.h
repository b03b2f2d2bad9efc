// The orbit camera's predicted simulation: yaw, pitch and zoom from this update's control, and
// the camera's local transform around the followed character's simulated pose.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "engine/net/PredictedSimulationSystemGroup.h"
#include "engine/net/PredictedFixedStepSimulationSystemGroup.h"
#include "game/player/ThirdPersonCharacterVariableUpdateSystem.h"
#include "game/player/ThirdPersonPlayerSystems.h"

#include <vector>

namespace game {

struct OrbitCamera;
struct OrbitCameraControl;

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

    static constexpr int kCamerasPerJob = 16;

private:
    struct Item {
        bm::Entity Camera;
        OrbitCamera* Orbit;
        const OrbitCameraControl* Control;
    };
    bm::EntityQuery cameras_;
    std::vector<Item> items_;
};

}  // namespace game
