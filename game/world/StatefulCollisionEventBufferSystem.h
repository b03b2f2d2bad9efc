// Fills the StatefulCollisionEvent buffers after each physics step with the step's collision
// contacts and their Enter, Stay or Exit state, with contact details for pairs that ask.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "engine/physics/PhysicsSystems.h"
#include "game/world/StatefulCollisionEvent.h"
#include "game/world/StatefulSimulationEventBuffers.h"

namespace game {

class StatefulCollisionEventBufferSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::PhysicsSystemGroup>()
            .UpdateAfter<bm::BuildPhysicsWorldSystem>()
            .RunsIn(bm::WorldFlags::Server | bm::WorldFlags::Client);
    }
    void OnCreate() override;
    void OnUpdate() override;
    void OnDestroy() override;

    // Details for every pair, whether or not an entity asks (off in the game).
    bool ForceCalculateDetails = false;

private:
    StatefulSimulationEventBuffers<StatefulCollisionEvent> buffers_;
    bm::EntityQuery query_;
};

}  // namespace game
