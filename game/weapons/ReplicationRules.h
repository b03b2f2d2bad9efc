// Replication rules of the weapon and projectile components. A projectile's spawn id matters only
// to the owner, who matches it to its predicted projectile; the shot-result buffer only to the
// others, since the owner drew its own shots already.
#pragma once

#include "game/common/GhostRuleTypes.h"
#include "game/weapons/ActiveWeapon.h"
#include "game/weapons/BaseWeapon.h"
#include "game/weapons/PrefabProjectile.h"
#include "game/weapons/ProjectileSpawnId.h"
#include "game/weapons/RaycastWeaponVisualProjectileEvent.h"
#include "game/weapons/WeaponControl.h"

namespace game {

template <>
struct GhostComponent<PrefabProjectile> {
    static constexpr GhostRules Rules{};
};

template <>
struct GhostComponent<ProjectileSpawnId> {
    static constexpr GhostRules Rules{.OwnerRule = GhostOwnerRule::SendToOwner};
};

template <>
struct GhostComponent<BaseWeapon> {
    static constexpr GhostRules Rules{};
};

template <>
struct GhostComponent<RaycastWeaponVisualProjectileEvent> {
    static constexpr GhostRules Rules{.OwnerRule = GhostOwnerRule::SendToNonOwner};
};

template <>
struct GhostComponent<ActiveWeapon> {
    static constexpr GhostRules Rules{};
};

template <>
struct GhostComponent<WeaponControl> {
    static constexpr GhostRules Rules{};
};

}  // namespace game
