// A weapon that hits instantly along a ray: the template of its shot visual and how remote
// clients learn of its shots.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"

#include <cstdint>

namespace game {

enum class RaycastWeaponVisualsSyncMode : int32_t {
    Precise = 0,             // the server records each shot's result for the other clients
    BandwidthEfficient = 1,  // clients re-create shot visuals from the replicated counters
};

struct RaycastWeapon {
    bm::Entity ProjectilePrefab;  // also carries the ray's damage and range
    RaycastWeaponVisualsSyncMode VisualsSyncMode = RaycastWeaponVisualsSyncMode::Precise;
    uint32_t LastProcessedProjectileVisualEventTick = 0;
};

BM_COMPONENT(RaycastWeapon,
             BM_FIELD(ProjectilePrefab, bm::DontReplicate()),
             BM_FIELD(VisualsSyncMode, bm::DontReplicate()),
             BM_FIELD(LastProcessedProjectileVisualEventTick, bm::DontReplicate()));

}  // namespace game
