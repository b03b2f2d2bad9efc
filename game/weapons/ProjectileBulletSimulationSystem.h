// Server side of a bullet's hit: the hit entity loses the bullet's damage once and the bullet
// starts its despawn. Clients run it without effect.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "game/weapons/ProjectilePredictionUpdateGroup.h"
#include "game/weapons/ProjectileSimulationSystem.h"

namespace game {

class ProjectileBulletSimulationSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<ProjectilePredictionUpdateGroup>()
            .UpdateAfter<ProjectileSimulationSystem>()
            .RunsIn(bm::WorldFlags::Server | bm::WorldFlags::Client);
    }
    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityQuery bullets_;
};

}  // namespace game
