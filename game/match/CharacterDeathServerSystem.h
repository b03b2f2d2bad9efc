// The server's death step: a character whose health has reached 0 leaves its owner's list of
// owned entities and is given a DelayedDespawn, so it disappears a moment later.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "engine/net/PredictedSimulationSystemGroup.h"
#include "engine/ecs/EntityCommandBufferSystem.h"
#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"

namespace game {

class CharacterDeathServerSystem : public bm::SystemBase {
public:
    // Last in the predicted simulation, so a character killed by a hit in a tick is seen dead in
    // that tick whichever weapon system dealt it.
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::PredictedSimulationSystemGroup>().OrderLast().RunsIn(bm::WorldFlags::Server);
    }
    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityQuery characters_;
};

}  // namespace game
