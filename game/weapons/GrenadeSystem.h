// Server side of a grenade's burst where its flight ends: direct damage to what it hit, radius
// damage with a linear falloff to everything damageable nearby, then the despawn. No credit.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "game/weapons/ProjectilePredictionUpdateGroup.h"
#include "game/weapons/ProjectileSimulationSystem.h"

namespace game {

class GrenadeSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<ProjectilePredictionUpdateGroup>()
            .UpdateAfter<ProjectileSimulationSystem>()
            .RunsIn(bm::WorldFlags::Server | bm::WorldFlags::Client);
    }
    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityQuery grenades_;
};

}  // namespace game
