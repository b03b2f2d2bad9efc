// The result of one raycast shot as the server simulated it, kept for a few ticks so that other
// clients draw the shot where it really went.
#pragma once

#include "engine/ecs/TypeDescription.h"
#include "engine/math/Math.h"

#include <cstdint>

namespace game {

struct RaycastWeaponVisualProjectileEvent {
    uint32_t Tick = 0;  // server tick in which the shot was simulated
    uint8_t DidHit = 0;
    bm::float3 EndPoint{};   // zero when nothing was hit
    bm::float3 HitNormal{};  // zero when nothing was hit
};

BM_BUFFER(RaycastWeaponVisualProjectileEvent,
          BM_FIELD(Tick),
          BM_FIELD(DidHit),
          BM_FIELD(EndPoint),
          BM_FIELD(HitNormal));

}  // namespace game
