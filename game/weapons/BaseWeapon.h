// The state every weapon shares: firing tuning, the shot and projectile counters that identify
// each shot in every world, the magazine, and the aim rotation of its holder.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"
#include "engine/math/Math.h"

#include <cstdint>

namespace game {

struct BaseWeapon {
    bm::Entity ShotOrigin;  // muzzle child; its world transform is the shot origin unless overridden
    bool Automatic = false;
    float DelayBetweenShots = 0.0f;  // 0 or less: never fires
    float SpreadRadians = 0.0f;
    int32_t ProjectilesPerShot = 0;
    bool IsGrenade = false;
    float ShotTimer = 0.0f;
    bool IsFiring = false;
    uint32_t TotalShotsCount = 0;        // wraps at 2^32
    uint32_t TotalProjectilesCount = 0;  // seeds each projectile's id and spread
    uint32_t PrevTotalShotsCount = 0;
    bool IsReloading = false;
    uint32_t CurrentBulletCount = 0;
    uint32_t WeaponIndex = 0;
    bool isBot = false;
    bm::float4 cameraRotation{};  // quaternion (x, y, z, w) of the holder's view
    uint32_t BulletCount = 0;     // magazine size
    float ReloadTimeDuration = 0.0f;
    float ReloadTimer = 0.0f;
    bool HitFound = false;
    uint8_t LastVisualTotalShotsCountInitialized = 0;
    uint32_t LastVisualTotalShotsCount = 0;
    uint8_t LastVisualTotalProjectilesCountInitialized = 0;
    uint32_t LastVisualTotalProjectilesCount = 0;
    uint32_t PreviousProcessedShots = 0;
};

// Tuning comes from the template and the visual and sound bookkeeping is each client's own; the
// counters and the aim travel so that every world derives the same shots.
BM_COMPONENT(BaseWeapon,
             BM_FIELD(ShotOrigin, bm::DontReplicate()),
             BM_FIELD(Automatic, bm::DontReplicate()),
             BM_FIELD(DelayBetweenShots, bm::DontReplicate()),
             BM_FIELD(SpreadRadians, bm::DontReplicate()),
             BM_FIELD(ProjectilesPerShot, bm::DontReplicate()),
             BM_FIELD(IsGrenade, bm::DontReplicate()),
             BM_FIELD(ShotTimer),
             BM_FIELD(IsFiring),
             BM_FIELD(TotalShotsCount),
             BM_FIELD(TotalProjectilesCount),
             BM_FIELD(PrevTotalShotsCount),
             BM_FIELD(IsReloading),
             BM_FIELD(CurrentBulletCount),
             BM_FIELD(WeaponIndex),
             BM_FIELD(isBot),
             BM_FIELD(cameraRotation),
             BM_FIELD(BulletCount, bm::DontReplicate()),
             BM_FIELD(ReloadTimeDuration, bm::DontReplicate()),
             BM_FIELD(ReloadTimer, bm::DontReplicate()),
             BM_FIELD(HitFound),
             BM_FIELD(LastVisualTotalShotsCountInitialized, bm::DontReplicate()),
             BM_FIELD(LastVisualTotalShotsCount, bm::DontReplicate()),
             BM_FIELD(LastVisualTotalProjectilesCountInitialized, bm::DontReplicate()),
             BM_FIELD(LastVisualTotalProjectilesCount, bm::DontReplicate()),
             BM_FIELD(PreviousProcessedShots, bm::DontReplicate()));

}  // namespace game
