// Firing of one weapon for one predicted tick, alike on the server and the predicting client: the
// shot timer, automatic and single fire, the magazine and reload, and one projectile event per
// projectile with its deterministic spread, so both worlds derive the same shots.
#pragma once

#include "engine/ecs/DynamicBuffer.h"
#include "game/weapons/BaseWeapon.h"
#include "game/weapons/WeaponControl.h"
#include "game/weapons/WeaponProjectileEvent.h"
#include "game/weapons/WeaponShotSimulationOriginOverride.h"

namespace bm {
class World;
}

namespace game {

struct BaseWeaponSimulationJob {
    bool IsServer = false;
    float DeltaTime = 0.0f;

    // `world` is only read, for the shot origin and muzzle transforms.
    void Execute(bm::World& world, BaseWeapon& baseWeapon, WeaponControl& weaponControl,
                 bm::DynamicBuffer<WeaponProjectileEvent> projectileEvents,
                 const WeaponShotSimulationOriginOverride& shotSimulationOriginOverride) const;
};

}  // namespace game
