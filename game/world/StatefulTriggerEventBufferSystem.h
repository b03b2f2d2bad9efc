// Fills the StatefulTriggerEvent buffers after each physics step with the step's trigger
// overlaps and their Enter, Stay or Exit state; entities tagged StatefulTriggerEventExclude are
// left alone.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "engine/physics/PhysicsSystems.h"
#include "game/world/StatefulSimulationEventBuffers.h"
#include "game/world/StatefulTriggerEvent.h"

namespace game {

class StatefulTriggerEventBufferSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::PhysicsSystemGroup>()
            .UpdateAfter<bm::BuildPhysicsWorldSystem>()
            .RunsIn(bm::WorldFlags::Server | bm::WorldFlags::Client);
    }
    void OnCreate() override;
    void OnUpdate() override;
    void OnDestroy() override;

private:
    StatefulSimulationEventBuffers<StatefulTriggerEvent> buffers_;
    bm::EntityQuery query_;
};

}  // namespace game
