// Per-shot recoil and kick requests on the holder.
#include "game/weapons/client/BaseWeaponShotVisualsSystem.h"

#include "game/player/CharacterWeaponVisualFeedback.h"
#include "game/weapons/BaseWeapon.h"
#include "game/weapons/WeaponOwner.h"
#include "game/weapons/WeaponVisualFeedback.h"

namespace game {

// Turns shot counters into pending recoil and kick on the holder. NewShots yields the difference,
// 3 for totals of 10 fired and 7 shown, and 0 rather than a wrapped huge number when the total has
// fallen behind. OnUpdate only reads LastVisualTotalShotsCount, so it must be advanced after this
// system has run, or the same shots are added again next frame.
uint32_t BaseWeaponShotVisualsSystem::NewShots(const BaseWeapon& weapon) {
    return weapon.LastVisualTotalShotsCount < weapon.TotalShotsCount ? weapon.TotalShotsCount - weapon.LastVisualTotalShotsCount : 0u;
}

void BaseWeaponShotVisualsSystem::AddShots(CharacterWeaponVisualFeedback& feedback, const WeaponVisualFeedback& settings,
                                           uint32_t shots) {
    for (uint32_t i = 0; i < shots; ++i) {
        feedback.CurrentRecoil += settings.RecoilStrength;
        feedback.TargetRecoilFOVKick += settings.RecoilFOVKick;
    }
}

void BaseWeaponShotVisualsSystem::OnCreate() {
    weapons_ = GetWorld().CreateQuery(bm::QueryDesc().WithAll<WeaponVisualFeedback, BaseWeapon>().WithAllRW<WeaponOwner>());
}

void BaseWeaponShotVisualsSystem::OnUpdate() {
    bm::World& world = GetWorld();
    weapons_.ForEach([&](const WeaponVisualFeedback& settings, const BaseWeapon& weapon, WeaponOwner& owner) {
        // A weapon without an existing holder, or whose holder has no feedback component, adds
        // nothing.
        if (!world.Exists(owner.Entity) || !world.HasComponent<CharacterWeaponVisualFeedback>(owner.Entity)) return;
        AddShots(world.GetComponentRW<CharacterWeaponVisualFeedback>(owner.Entity), settings, NewShots(weapon));
    });
}

}  // namespace game
