// Burst effects made of plain entities: each spawner makes its particles once and goes; each
// particle flies straight, shrinks to nothing over its lifetime and goes. Runs in every world.
#pragma once

#include "engine/core/Random.h"
#include "engine/ecs/SystemBase.h"
#include "engine/ecs/TransformSystemGroup.h"
#include "engine/ecs/TypeDescription.h"
#include "engine/net/PredictedSimulationSystemGroup.h"

namespace game {

class ParticleSystem : public bm::SystemBase {
public:
    // The system's own entity; required for its update. Its generator is not drawn from: each
    // spawner's draws come from its chunk's index, so a burst is reproducible.
    struct Singleton {
        bm::Random Random;
    };

    static void Declare(bm::SystemDeclaration& d) {
        d.UpdateAfter<bm::PredictedSimulationSystemGroup>().UpdateBefore<bm::TransformSystemGroup>().RunsIn(bm::kWorldRoles);
    }
    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityQuery spawners_;
    bm::EntityQuery particles_;
};

BM_COMPONENT(ParticleSystem::Singleton);

}  // namespace game
