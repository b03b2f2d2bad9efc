// Server: keeps every raycast weapon's shot-result buffer within what one ghost can carry, by
// dropping its oldest shots, so the newest shots always reach the other clients.
#pragma once

#include "engine/ecs/DynamicBuffer.h"
#include "engine/ecs/SystemBase.h"
#include "engine/net/NetworkSendSystemGroup.h"
#include "engine/net/PredictedSimulationSystemGroup.h"
#include "game/weapons/RaycastWeaponVisualProjectileEvent.h"

namespace game {

class RaycastVisualEventLimitSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.UpdateAfter<bm::PredictedSimulationSystemGroup>().UpdateBefore<bm::NetworkSendSystemGroup>().RunsIn(
            bm::WorldFlags::Server);
    }
    void OnCreate() override;
    void OnUpdate() override;

    // Removes the oldest entries (by tick; among the oldest kept tick, the earliest in the buffer)
    // until at most `limit` remain; the survivors keep their order.
    static void KeepNewest(bm::DynamicBuffer<RaycastWeaponVisualProjectileEvent> events, int limit);

private:
    bm::EntityQuery weapons_;
};

}  // namespace game
