// The firing step of one weapon.
#include "game/weapons/BaseWeaponSimulationJob.h"

#include "game/weapons/WeaponUtilities.h"

namespace game {

namespace {

// Advances one weapon by one tick: it clears the old events, settles a reload in progress, then
// turns trigger and shot timer into shots and the shots into projectile events. A running reload
// ends the step early. StartReload only arms the timer, on a request or after the last bullet; the
// refill comes in a later tick on the server.
void StartReload(BaseWeapon& w) {
    w.IsReloading = true;
    w.ReloadTimer = w.ReloadTimeDuration;
}

}  // namespace

void BaseWeaponSimulationJob::Execute(bm::World& world, BaseWeapon& w, WeaponControl& control,
                                      bm::DynamicBuffer<WeaponProjectileEvent> events,
                                      const WeaponShotSimulationOriginOverride& originOverride) const {
    events.Clear();
    const uint32_t start = w.TotalShotsCount;
    w.PrevTotalShotsCount = start;

    if (w.IsReloading) {
        // Only the server finishes a reload; a client learns of the end from the snapshot.
        if (!IsServer) return;
        w.ReloadTimer -= DeltaTime;
        if (w.ReloadTimer <= 0.0f) {
            w.IsReloading = false;
            w.CurrentBulletCount = w.BulletCount;
        }
        // Exactly one delay is not yet enough to fire, but the next tick adds DeltaTime and passes
        // the test, so a held trigger fires right after the reload.
        w.ShotTimer = w.DelayBetweenShots;
        return;
    }

    if (w.CurrentBulletCount != w.BulletCount && w.CurrentBulletCount != 0 && control.ReloadPressed) {
        StartReload(w);
        control.ReloadPressed = false;
    }

    w.IsFiring = control.ShootPressed && w.CurrentBulletCount > 0;
    if (w.DelayBetweenShots > 0.0f) {
        // The timer stops at one delay past ready, so an idle weapon fires at once when triggered.
        if (w.ShotTimer < w.DelayBetweenShots + DeltaTime) w.ShotTimer += DeltaTime;
        // A long tick can hold several automatic shots: with a delay of 0.1 and a timer of 0.35,
        // shots go off at 0.35, 0.25 and 0.15, and 0.05 carries over.
        while (w.IsFiring && w.ShotTimer > w.DelayBetweenShots && w.CurrentBulletCount > 0) {
            ++w.TotalShotsCount;
            --w.CurrentBulletCount;
            w.ShotTimer -= w.DelayBetweenShots;
            if (!w.Automatic) w.IsFiring = false;
            if (w.CurrentBulletCount == 0) StartReload(w);
        }
    }
    if (!w.Automatic || control.ShootReleased) w.IsFiring = false;

    // Unsigned subtraction survives the wrap: from 4294967295, two shots bring the counter to 1,
    // and the difference is still 2.
    const uint32_t shots = w.TotalShotsCount - start;
    if (shots == 0) return;
    const RigidTransform origin = WeaponUtilities::GetShotSimulationOrigin(world, w.ShotOrigin, originOverride.Entity);
    const bm::float3 muzzle(WeaponUtilities::GetShotMuzzleOrigin(world, w.ShotOrigin)[3]);
    const bm::quaternion aim(w.cameraRotation);
    const bm::float3 cameraDirection = bm::math::forward(aim);
    for (uint32_t shot = 0; shot < shots; ++shot) {
        for (int32_t p = 0; p < w.ProjectilesPerShot; ++p) {
            // The id alone seeds the spread, so worlds with equal counters get equal directions.
            const uint32_t id = ++w.TotalProjectilesCount;
            bm::Random random = WeaponUtilities::SpreadRandom(id);
            const bm::quaternion spread = WeaponUtilities::CalculateSpreadRotation(aim, w.SpreadRadians, random);
            WeaponProjectileEvent e;
            e.ID = id;
            e.SimulationPosition = origin.pos;
            e.VisualPosition = origin.pos;
            e.SimulationDirection = bm::math::forward(spread);
            e.CameraDirection = cameraDirection;
            e.MuzzleOriginPoint = muzzle;
            events.Add(e);
        }
    }
}

}  // namespace game
