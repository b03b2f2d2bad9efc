// Moves every flying projectile under gravity, stops it on the first valid hit of its path (found
// only in the first full prediction of a tick), ages it, and on the server starts its despawn
// once its lifetime is over. Runs in server and client predictions alike.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "game/weapons/ProjectilePredictionUpdateGroup.h"

namespace game {

class ProjectileSimulationSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<ProjectilePredictionUpdateGroup>().OrderFirst().RunsIn(bm::WorldFlags::Server | bm::WorldFlags::Client);
    }
    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityQuery projectiles_;
};

}  // namespace game
