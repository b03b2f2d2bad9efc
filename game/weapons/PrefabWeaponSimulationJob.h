// Spawns one projectile per projectile event of a projectile weapon, through the begin-simulation
// command buffer, so the projectiles exist from the next simulation update. Runs in the first
// full prediction of a tick only, after firing has filled the events.
#pragma once

#include "engine/ecs/EntityCommandBuffer.h"
#include "engine/ecs/JobHandle.h"
#include "engine/ecs/World.h"

namespace game {

struct PrefabWeaponSimulationJob {
    bool IsServer = false;
    bm::EntityCommandBuffer* ECB = nullptr;

    // One job, on one worker, over every simulated projectile weapon with an owner.
    bm::JobHandle Schedule(bm::World& world, bm::JobHandle dependsOn = {}) const;
};

}  // namespace game
