// One projectile (ray or spawned projectile) fired by a weapon in the current tick; the buffer is
// refilled every simulated tick and read by hits, projectile spawning and shot visuals.
#pragma once

#include "engine/ecs/TypeDescription.h"
#include "engine/math/Math.h"

#include <cstdint>

namespace game {

struct WeaponProjectileEvent {
    uint32_t ID = 0;  // the weapon's TotalProjectilesCount right after this projectile was counted
    bm::float3 SimulationPosition{};
    bm::float3 VisualPosition{};
    bm::float3 SimulationDirection{};  // spread applied
    bm::float3 CameraDirection{};      // without spread
    bm::float3 MuzzleOriginPoint{};
};

BM_BUFFER(WeaponProjectileEvent,
          BM_FIELD(ID, bm::DontReplicate()),
          BM_FIELD(SimulationPosition, bm::DontReplicate()),
          BM_FIELD(VisualPosition, bm::DontReplicate()),
          BM_FIELD(SimulationDirection, bm::DontReplicate()),
          BM_FIELD(CameraDirection, bm::DontReplicate()),
          BM_FIELD(MuzzleOriginPoint, bm::DontReplicate()));

}  // namespace game
