// The shipped weapon kinds as the program bakes them: every kind a usable weapon with a full
// magazine and the common set, raycast kinds with a shot template that carries damage and
// range, projectile kinds with their projectile template, and the grenade as the last kind.
#include "StartupFixture.h"

#include "engine/ecs/Transforms.h"
#include "game/common/GameResourcesWeapon.h"
#include "game/weapons/BaseWeapon.h"
#include "game/weapons/PrefabWeapon.h"
#include "game/weapons/RaycastProjectile.h"
#include "game/weapons/RaycastVisualProjectile.h"
#include "game/weapons/RaycastWeapon.h"
#include "game/weapons/RaycastWeaponVisualProjectileEvent.h"
#include "game/weapons/WeaponAudioComponent.h"
#include "game/weapons/WeaponControl.h"
#include "game/weapons/WeaponIk.h"
#include "game/weapons/WeaponOwner.h"
#include "game/weapons/WeaponProjectileEvent.h"
#include "game/weapons/WeaponShotIgnoredEntity.h"
#include "game/weapons/WeaponShotSimulationOriginOverride.h"
#include "game/weapons/WeaponVisualFeedback.h"

namespace game::testing {
namespace {

constexpr int kGrenadeIndex = 11;

class WeaponContent : public StartupFixture {};

TEST_F(WeaponContent, EveryWeaponKindBakesAUsableWeaponAndTheGrenadeIsTheLast) {
    bm::World& world = LocalWorldWithResources();
    const GameResources resources = world.GetSingleton<GameResources>();
    const auto kinds = world.GetBuffer<GameResourcesWeapon>(world.GetSingletonEntity<GameResources>());
    ASSERT_GE(kinds.Length(), kGrenadeIndex + 1);
    EXPECT_EQ(kinds[kGrenadeIndex].WeaponPrefab, resources.GrenadeGhost);
    for (int i = 0; i < kinds.Length(); ++i) {
        SCOPED_TRACE(i);
        const bm::Entity w = kinds[i].WeaponPrefab;
        ASSERT_TRUE(world.Exists(w));
        const BaseWeapon weapon = world.GetComponent<BaseWeapon>(w);
        EXPECT_GT(weapon.DelayBetweenShots, 0.0f);
        EXPECT_GT(weapon.BulletCount, 0u);
        EXPECT_EQ(weapon.CurrentBulletCount, weapon.BulletCount);
        EXPECT_FALSE(weapon.IsReloading);
        EXPECT_EQ(weapon.TotalShotsCount, 0u);
        EXPECT_EQ(weapon.IsGrenade, i == kGrenadeIndex);
        // The muzzle is a child of the weapon, with a transform of its own.
        ASSERT_TRUE(world.Exists(weapon.ShotOrigin));
        EXPECT_EQ(world.GetComponent<bm::Parent>(weapon.ShotOrigin).Value, w);
        EXPECT_TRUE(world.HasComponent<WeaponControl>(w));
        EXPECT_TRUE(world.GetComponent<WeaponOwner>(w).Entity.IsNull());
        EXPECT_TRUE(world.GetComponent<WeaponShotSimulationOriginOverride>(w).Entity.IsNull());
        EXPECT_EQ(world.GetBuffer<WeaponShotIgnoredEntity>(w).Length(), 0);
        EXPECT_EQ(world.GetBuffer<WeaponProjectileEvent>(w).Length(), 0);
        EXPECT_EQ(world.GetComponent<WeaponAudioComponent>(w).AudioSourceEntity, w);
        EXPECT_TRUE(world.HasComponent<WeaponVisualFeedback>(w));
        EXPECT_TRUE(world.HasComponent<WeaponIk>(w));

        // Exactly one of the two sets, each with its template.
        const bool raycast = world.HasComponent<RaycastWeapon>(w);
        EXPECT_NE(raycast, world.HasComponent<PrefabWeapon>(w));
        if (raycast) {
            const bm::Entity shot = world.GetComponent<RaycastWeapon>(w).ProjectilePrefab;
            ASSERT_TRUE(world.Exists(shot));
            EXPECT_GT(world.GetComponent<RaycastProjectile>(shot).Damage, 0.0f);
            EXPECT_GT(world.GetComponent<RaycastProjectile>(shot).Range, 0.0f);
            EXPECT_TRUE(world.HasComponent<RaycastVisualProjectile>(shot));
            EXPECT_TRUE(world.HasBuffer<RaycastWeaponVisualProjectileEvent>(w));
        } else {
            EXPECT_TRUE(world.Exists(world.GetComponent<PrefabWeapon>(w).ProjectilePrefab));
        }
    }
    // The human players' rifle hits for 30, so four hits kill a full-health character.
    const bm::Entity rifleShot = world.GetComponent<RaycastWeapon>(kinds[0].WeaponPrefab).ProjectilePrefab;
    EXPECT_FLOAT_EQ(world.GetComponent<RaycastProjectile>(rifleShot).Damage, 30.0f);
}

TEST_F(WeaponContent, AuthoredSpreadAndFeedbackOverrideTheDefaultsTheRestKeepsThem) {
    bm::World& world = LocalWorldWithResources();
    const auto kinds = world.GetBuffer<GameResourcesWeapon>(world.GetSingletonEntity<GameResources>());
    const BaseWeapon rifle = world.GetComponent<BaseWeapon>(kinds[0].WeaponPrefab);
    EXPECT_FLOAT_EQ(rifle.SpreadRadians, 1.0f * 0.017453292f);
    const WeaponVisualFeedback feedback = world.GetComponent<WeaponVisualFeedback>(kinds[0].WeaponPrefab);
    EXPECT_TRUE(feedback.IsRecoilEnabled);
    EXPECT_TRUE(feedback.IsBobbingEnabled);
    EXPECT_FLOAT_EQ(feedback.RecoilFOVKickSharpness, 150.0f);
    EXPECT_FLOAT_EQ(feedback.LookSensitivityMultiplierWhileAiming, 0.7f);
    // The hand targets keep the authored quaternions as they are, not normalised.
    const WeaponIk ik = world.GetComponent<WeaponIk>(kinds[0].WeaponPrefab);
    EXPECT_FLOAT_EQ(ik.RightHandTargetRotation.x, 14.649f);
    EXPECT_FLOAT_EQ(ik.RightHandTargetRotation.w, 0.6298653f);
    EXPECT_FLOAT_EQ(ik.LeftHandTargetRotation.x, -100.03f);
    EXPECT_EQ(ik.LeftHandHintScale, bm::float3(0.1f));
}

}  // namespace
}  // namespace game::testing
