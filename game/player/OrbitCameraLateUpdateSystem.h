// The orbit camera's late update, after the frame's transforms: distance smoothing, the
// obstruction sphere cast that pulls the camera in front of walls, and its world transform.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "engine/ecs/SimulationSystemGroup.h"
#include "engine/ecs/TransformSystemGroup.h"

namespace game {

class OrbitCameraLateUpdateSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::SimulationSystemGroup>().UpdateAfter<bm::TransformSystemGroup>();
    }
    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityQuery cameras_;
};

}  // namespace game
