// The weapon and projectile components against their snapshot records and owner rules; and the
// weapon-local components, which must send nothing.
#include "game/common/tests/ReplicatedLayout.h"
#include "game/weapons/PrefabWeapon.h"
#include "game/weapons/RaycastProjectile.h"
#include "game/weapons/RaycastVisualProjectile.h"
#include "game/weapons/RaycastWeapon.h"
#include "game/weapons/ReplicationRules.h"
#include "game/weapons/WeaponAudioComponent.h"
#include "game/weapons/WeaponIk.h"
#include "game/weapons/WeaponOwner.h"
#include "game/weapons/WeaponProjectileEvent.h"
#include "game/weapons/WeaponShotIgnoredEntity.h"
#include "game/weapons/WeaponShotSimulationOriginOverride.h"
#include "game/weapons/WeaponVisualFeedback.h"

#include <gtest/gtest.h>

namespace game {
namespace {

using wiretest::ExpectLocalOnly;
using wiretest::ExpectWireForm;
using wiretest::Local;
using wiretest::Wire;

// Pins which weapon and projectile components cross the network and in what form. Each case pairs
// a component type with its expectation: `Wire` rows list the replicated fields, three record
// numbers and, for two types, an owner rule, while `Local` rows hold just a name. The tables are
// built first and then passed row by row to `ExpectWireForm` or `ExpectLocalOnly`, so the tests
// need no world and share no state. `ProjectileSpawnId` must go to the owner alone, and
// `RaycastWeaponVisualProjectileEvent` to everyone but the owner.
TEST(WeaponReplication, RecordsFollowTheWireTables) {
    const wiretest::WireCase cases[] = {
        Wire<PrefabProjectile>("PrefabProjectile", {{"Velocity"}, {"LifetimeCounter"}, {"HasHit"}, {"VisualOffset"}},
                               {8, 32, 4}),
        Wire<ProjectileSpawnId>("ProjectileSpawnId", {{"WeaponEntity"}, {"SpawnId"}}, {3, 12, 2},
                                {.OwnerRule = GhostOwnerRule::SendToOwner}),
        Wire<BaseWeapon>("BaseWeapon",
                         {{"ShotTimer"}, {"IsFiring"}, {"TotalShotsCount"}, {"TotalProjectilesCount"}, {"PrevTotalShotsCount"},
                          {"IsReloading"}, {"CurrentBulletCount"}, {"WeaponIndex"}, {"isBot"}, {"cameraRotation"}, {"HitFound"}},
                         {14, 56, 11}),
        Wire<RaycastWeaponVisualProjectileEvent>("RaycastWeaponVisualProjectileEvent",
                                                 {{"Tick"}, {"DidHit"}, {"EndPoint"}, {"HitNormal"}}, {8, 32, 4},
                                                 {.OwnerRule = GhostOwnerRule::SendToNonOwner}),
        Wire<ActiveWeapon>("ActiveWeapon", {{"Entity"}, {"GrenadeEntity"}, {"WeaponIndex"}}, {5, 20, 3}),
        Wire<WeaponControl>("WeaponControl", {{"ReloadPressed"}}, {1, 4, 1}),
    };
    for (const auto& c : cases) ExpectWireForm(c);
    // The rows above describe the fields of one element, so the fact that an entity holds a list
    // of these events is checked apart from them.
    EXPECT_TRUE(bm::IsBufferType<RaycastWeaponVisualProjectileEvent>);
}

// Guards the other direction: a component listed here that starts to replicate a field fails the
// test.
TEST(WeaponReplication, WeaponLocalComponentsSendNothing) {
    // The type is given as the template argument and again as a string, so the two have to be kept
    // in step when a component is renamed.
    const wiretest::LocalCase cases[] = {
        Local<WeaponOwner>("WeaponOwner"),
        Local<WeaponShotSimulationOriginOverride>("WeaponShotSimulationOriginOverride"),
        Local<WeaponShotIgnoredEntity>("WeaponShotIgnoredEntity"),
        Local<WeaponProjectileEvent>("WeaponProjectileEvent"),
        Local<RaycastWeapon>("RaycastWeapon"),
        Local<RaycastProjectile>("RaycastProjectile"),
        Local<PrefabWeapon>("PrefabWeapon"),
        Local<RaycastVisualProjectile>("RaycastVisualProjectile"),
        Local<WeaponVisualFeedback>("WeaponVisualFeedback"),
        Local<WeaponIk>("WeaponIk"),
        Local<WeaponAudioComponent>("WeaponAudioComponent"),
    };
    for (const auto& c : cases) ExpectLocalOnly(c);
}

}  // namespace
}  // namespace game
