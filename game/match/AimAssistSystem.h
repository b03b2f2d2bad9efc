// Server aim assist: each living character locks onto the first other living character in range,
// inside its cone and visible from its camera in the lag-compensated world its player saw, and the
// camera's yaw is pulled a little toward the lock every update.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "engine/physics/PhysicsQueries.h"

#include <cstdint>
#include <vector>

namespace game {

class AimAssistSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) { d.RunsIn(bm::WorldFlags::Server); }
    void OnCreate() override;
    void OnUpdate() override;

private:
    uint32_t interpolationDelay_ = 0;  // the last delay a player's command stream carried
    bm::EntityQuery characters_;
    bm::EntityQuery _query;
    std::vector<bm::RaycastHit> _hits;
};

}  // namespace game
