// Authoring of every weapon template: firing tuning, magazine, the muzzle object, and the visual
// feedback and hand IK records. The baker gives the weapon the full common component set.
#pragma once

#include "game/weapons/BaseWeapon.h"
#include "game/weapons/WeaponIk.h"
#include "game/weapons/WeaponVisualFeedback.h"

namespace bm {
class Baker;
}

namespace game {

struct BaseWeaponAuthoring {
    static constexpr const char* kTypeName = "BaseWeaponAuthoring";
    static constexpr float kDegreesToRadians = 0.017453292f;

    bool Automatic = false;
    float DelayBetweenShots = 0.0f;
    float SpreadDegrees = 0.0f;
    int32_t ProjectilesPerShot = 0;
    uint32_t BulletCount = 0;
    float ReloadTimeDuration = 0.0f;
    bool IsGrenade = false;
    WeaponVisualFeedback::Authoring VisualFeedback = WeaponVisualFeedback::Authoring::GetDefault();
    WeaponIk::Authoring defaultIK = WeaponIk::Authoring::GetDefault();

    // The weapon state a template made from this authoring starts with: a full magazine, every
    // counter and timer at zero.
    BaseWeapon Baked(bm::Entity shotOrigin) const;

    struct Baker {
        static void Bake(bm::Baker& baker);
    };
};

}  // namespace game
