// Identifies a spawned projectile in every world by the weapon that fired it and the number of
// the projectile event that spawned it, so the owner can match it to its own predicted one.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"

#include <cstdint>

namespace game {

struct ProjectileSpawnId {
    bm::Entity WeaponEntity;
    uint32_t SpawnId = 0;

    bool IsSame(const ProjectileSpawnId& other) const {
        return WeaponEntity == other.WeaponEntity && SpawnId == other.SpawnId;
    }
};

BM_COMPONENT(ProjectileSpawnId, BM_FIELD(WeaponEntity), BM_FIELD(SpawnId));

}  // namespace game
