// Firing of one weapon tick by tick, as server and predicting client run it: the shot timer,
// single and automatic fire, the magazine and reload, projectile ids and the deterministic spread,
// and where the shots start.
#include "engine/ecs/Ecs.h"
#include "game/weapons/BaseWeaponSimulationJob.h"
#include "game/weapons/WeaponUtilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace game::testing {
namespace {

// Runs the firing job on one weapon, a tick at a time, and checks its counters, timer, reload
// state and projectile events. `Automatic` builds a tuning that a test adjusts, `AddWeapon` turns
// it into an entity with the components the job takes, and `Tick` writes the trigger state and
// executes the job directly, without a system. `Weapon` and `Events` then read back the result.
// All cases of a test share the fixture's world, so each case adds a weapon of its own. The spread
// test calls the weapon utilities without a weapon.
class WeaponFiring : public ::testing::Test {
protected:
    bm::Entity AddWeapon(const BaseWeapon& tuning) {
        const bm::Entity weapon = world.CreateEntity();
        world.AddComponent(weapon, tuning);
        world.AddComponent(weapon, WeaponControl{});
        world.AddComponent(weapon, WeaponShotSimulationOriginOverride{});
        world.AddBuffer<WeaponProjectileEvent>(weapon);
        return weapon;
    }
    // Starts with a full magazine and an identity camera rotation. Because the timer is twice the
    // delay, a delay of 0 also gives a timer of 0.
    static BaseWeapon Automatic(float delay, int32_t projectiles = 1, uint32_t magazine = 100) {
        BaseWeapon w;
        w.Automatic = true;
        w.DelayBetweenShots = delay;
        w.ProjectilesPerShot = projectiles;
        w.BulletCount = w.CurrentBulletCount = magazine;
        w.ReloadTimeDuration = 1.0f;
        w.cameraRotation = bm::float4(0.0f, 0.0f, 0.0f, 1.0f);
        // Idle long enough to fire at once, as a weapon that has waited at least one tick.
        w.ShotTimer = 2.0f * delay;
        return w;
    }
    // One tick of `weapon` with the trigger held or released.
    void Tick(bm::Entity weapon, bool shoot, float dt, bool server = true) {
        // Only the trigger fields are rewritten, so a `ReloadPressed` set by a test before the
        // call still reaches the job.
        WeaponControl& control = world.GetComponentRW<WeaponControl>(weapon);
        control.ShootPressed = shoot;
        control.ShootReleased = !shoot;
        // The server flag belongs to the job and not to the world, so client behaviour can be run
        // in this same server world.
        const BaseWeaponSimulationJob job{server, dt};
        job.Execute(world, world.GetComponentRW<BaseWeapon>(weapon), control, world.GetBuffer<WeaponProjectileEvent>(weapon),
                    world.GetComponent<WeaponShotSimulationOriginOverride>(weapon));
    }
    const BaseWeapon& Weapon(bm::Entity e) { return world.GetComponent<BaseWeapon>(e); }
    // Copies the events out, so a result is not affected by later ticks. The buffer holds the last
    // tick's events only: the timer test expects two events after its second held tick, not four,
    // although `Tick` itself clears nothing.
    std::vector<WeaponProjectileEvent> Events(bm::Entity e) {
        const auto buffer = world.GetBuffer<WeaponProjectileEvent>(e);
        std::vector<WeaponProjectileEvent> out;
        for (int i = 0; i < buffer.Length(); ++i) out.push_back(buffer[i]);
        return out;
    }

    bm::World world{"WeaponFiringWorld", bm::WorldFlags::Game | bm::WorldFlags::Server};
};

TEST_F(WeaponFiring, TimerTracesFireAtOnceWhenIdleAndCoverSeveralDelaysInOneTick) {
    struct Case {
        float delay, dt;
        int idleTicks;
        float restingTimer;
        std::vector<uint32_t> shotsPerHeldTick;
        std::vector<float> timerAfter;
    };
    // In the first row six idle ticks rest at 0.2 and not at 6 × 0.05 = 0.3, so idle time does not
    // pile up into a burst. The first held tick leaves 0.2 − 0.12 = 0.08, and the second 0.08 +
    // 0.05 − 0.12 = 0.01. In the second row a tick is longer than the delay, and one held tick
    // pays for three shots: 0.0667 − 3 × 0.02 = 0.0067.
    const Case cases[] = {
        {0.12f, 0.05f, 6, 0.2f, {1, 1}, {0.08f, 0.01f}},
        {0.02f, 1.0f / 30.0f, 6, 0.0667f, {3}, {0.0067f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        BaseWeapon tuning = Automatic(c.delay, 2);
        // Drops the head start given by `Automatic`, so that the resting value comes from the idle
        // ticks alone.
        tuning.ShotTimer = 0.0f;
        const bm::Entity weapon = AddWeapon(tuning);
        for (int i = 0; i < c.idleTicks; ++i) Tick(weapon, false, c.dt);
        EXPECT_NEAR(Weapon(weapon).ShotTimer, c.restingTimer, 1e-3f);
        EXPECT_EQ(Weapon(weapon).TotalShotsCount, 0u);
        // Declared outside the tick loop because ids run on across ticks: the first row yields 1
        // and 2, then 3 and 4.
        uint32_t id = 0;
        for (size_t t = 0; t < c.shotsPerHeldTick.size(); ++t) {
            const uint32_t before = Weapon(weapon).TotalShotsCount;
            Tick(weapon, true, c.dt);
            EXPECT_EQ(Weapon(weapon).TotalShotsCount - before, c.shotsPerHeldTick[t]);
            // `PrevTotalShotsCount` holds the total from before this tick, so the difference of
            // the two counters is the number of shots just fired.
            EXPECT_EQ(Weapon(weapon).PrevTotalShotsCount, before);
            EXPECT_NEAR(Weapon(weapon).ShotTimer, c.timerAfter[t], 1e-3f);
            // Two projectiles per shot, every one with the next id.
            const std::vector<WeaponProjectileEvent> events = Events(weapon);
            ASSERT_EQ(events.size(), 2 * c.shotsPerHeldTick[t]);
            for (const WeaponProjectileEvent& e : events) EXPECT_EQ(e.ID, ++id);
        }
        EXPECT_TRUE(Weapon(weapon).IsFiring);
    }
}

// Each 0.05 s tick spans five delays of 0.01 s, which would allow an automatic weapon several
// shots. With `Automatic` off the total grows by exactly one per tick, even with the trigger held
// throughout.
TEST_F(WeaponFiring, SingleFireShootsAtMostOncePerTickAndNeverStaysFiring) {
    BaseWeapon tuning = Automatic(0.01f);
    tuning.Automatic = false;
    const bm::Entity weapon = AddWeapon(tuning);
    for (int tick = 1; tick <= 4; ++tick) {
        Tick(weapon, true, 0.05f);
        EXPECT_EQ(Weapon(weapon).TotalShotsCount, static_cast<uint32_t>(tick));
        EXPECT_FALSE(Weapon(weapon).IsFiring);
    }
}

// A delay of zero must mean no shots, rather than an unlimited number of them in one tick.
TEST_F(WeaponFiring, WeaponWithoutDelayNeverFires) {
    const bm::Entity weapon = AddWeapon(Automatic(0.0f));
    for (int i = 0; i < 5; ++i) Tick(weapon, true, 0.05f);
    EXPECT_EQ(Weapon(weapon).TotalShotsCount, 0u);
    EXPECT_TRUE(Events(weapon).empty());
}

// Emptying the magazine starts the reload in the same tick on both sides, but only the server
// finishes it. The client stays in the reloading state with no rounds, however long it ticks.
TEST_F(WeaponFiring, MagazineOfOneReloadsOnTheServerOnly) {
    for (const bool server : {true, false}) {
        SCOPED_TRACE(server ? "server" : "client");
        // Binary-exact steps: four ticks of 0.125 s are the whole 0.5 s reload.
        BaseWeapon tuning = Automatic(0.125f, 1, 1);
        tuning.ReloadTimeDuration = 0.5f;
        const bm::Entity weapon = AddWeapon(tuning);
        Tick(weapon, true, 0.125f, server);
        EXPECT_EQ(Weapon(weapon).TotalShotsCount, 1u);
        EXPECT_EQ(Weapon(weapon).CurrentBulletCount, 0u);
        EXPECT_TRUE(Weapon(weapon).IsReloading);
        // `IsReloading` is checked before each tick, so the server must still be reloading after
        // three ticks (0.375 s) and be done after the fourth (0.5 s). The held trigger fires
        // nothing meanwhile, and the timer stays at the 0.25 − 0.125 = 0.125 left by the first
        // shot.
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(Weapon(weapon).IsReloading);
            Tick(weapon, true, 0.125f, server);
            EXPECT_EQ(Weapon(weapon).TotalShotsCount, 1u);
            EXPECT_FLOAT_EQ(Weapon(weapon).ShotTimer, 0.125f);
        }
        EXPECT_EQ(Weapon(weapon).IsReloading, !server);
        EXPECT_EQ(Weapon(weapon).CurrentBulletCount, server ? 1u : 0u);
        // With the trigger still held, the refilled server weapon fires its second shot on the
        // next tick, while the client's total stays at one.
        Tick(weapon, true, 0.125f, server);
        EXPECT_EQ(Weapon(weapon).TotalShotsCount, server ? 2u : 1u);
    }
}

TEST_F(WeaponFiring, ReloadRequestNeedsAPartlyFilledMagazineAndKeepsThatTicksShot) {
    struct Case {
        uint32_t rounds;
        bool shoot, reloads, requestKept;
        uint32_t shots;
    };
    // The request flag is cleared only when a reload really starts. In the second row the shot of
    // that tick is still fired, so a reload begun by request does not block it until later.
    const Case cases[] = {
        {10, false, false, true, 0},  // full: nothing happens, the request waits
        {5, true, true, false, 1},    // partly filled: reload starts and the shot still goes
        {0, false, false, true, 0},   // empty (already reloading elsewhere): no request taken
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rounds);
        BaseWeapon tuning = Automatic(0.05f, 1, 10);
        // Changes the rounds left but not the magazine size of 10, which is what makes a row full,
        // partly filled or empty.
        tuning.CurrentBulletCount = c.rounds;
        const bm::Entity weapon = AddWeapon(tuning);
        world.GetComponentRW<WeaponControl>(weapon).ReloadPressed = true;
        // One tick of 0.05 s is far below the 1 s reload time, so a reload started here is still
        // running when it is checked.
        Tick(weapon, c.shoot, 0.05f);
        EXPECT_EQ(Weapon(weapon).IsReloading, c.reloads);
        EXPECT_EQ(world.GetComponent<WeaponControl>(weapon).ReloadPressed, c.requestKept);
        EXPECT_EQ(Weapon(weapon).TotalShotsCount, c.shots);
    }
}

TEST_F(WeaponFiring, ProjectilesPerShotSetTheEventsAndIds) {
    struct Case {
        int32_t perShot;
        size_t events;
    };
    // A count of zero or below yields no events, yet the shot is still counted and still costs a
    // round.
    for (const Case c : {Case{8, 8}, Case{0, 0}, Case{-2, 0}}) {
        SCOPED_TRACE(c.perShot);
        BaseWeapon tuning = Automatic(0.05f, c.perShot, 10);
        // A non-zero start shows that ids continue from the running total: eight projectiles get
        // 41 to 48 and leave the total at 48.
        tuning.TotalProjectilesCount = 40;
        const bm::Entity weapon = AddWeapon(tuning);
        Tick(weapon, true, 0.05f);
        EXPECT_EQ(Weapon(weapon).TotalShotsCount, 1u);
        EXPECT_EQ(Weapon(weapon).CurrentBulletCount, 9u);
        const std::vector<WeaponProjectileEvent> events = Events(weapon);
        ASSERT_EQ(events.size(), c.events);
        EXPECT_EQ(Weapon(weapon).TotalProjectilesCount, 40u + c.events);
        for (size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].ID, 41u + i);
            // No spread: every projectile exactly along the aim.
            EXPECT_EQ(events[i].SimulationDirection, events[0].SimulationDirection);
            EXPECT_EQ(events[i].SimulationDirection, events[i].CameraDirection);
        }
    }
}

// The spread value acts as the largest angle from the aim, in radians, and the limits in the cases
// add only a small margin for rounding. The aim is turned about Y so that a cone around a fixed
// axis would fail.
TEST_F(WeaponFiring, SpreadIsAConeAroundTheAimAndTheSameForTheSameId) {
    const bm::quaternion aim = bm::quaternion::RotateY(0.7f);
    const bm::float3 forward = bm::math::forward(aim);
    struct Case {
        float spread, maxAngle;
    };
    for (const Case c : {Case{0.05f, 0.051f}, Case{0.5f, 0.51f}, Case{std::numbers::pi_v<float>, 3.1416f}}) {
        SCOPED_TRACE(c.spread);
        float widest = 0.0f;
        for (uint32_t id = 1; id <= 200; ++id) {
            // Two generators made from the same id must lead to the same direction, bit for bit.
            // This lets separate runs agree on a shot's spread from its id alone.
            bm::Random first = WeaponUtilities::SpreadRandom(id);
            bm::Random again = WeaponUtilities::SpreadRandom(id);
            const bm::float3 a = bm::math::forward(WeaponUtilities::CalculateSpreadRotation(aim, c.spread, first));
            const bm::float3 b = bm::math::forward(WeaponUtilities::CalculateSpreadRotation(aim, c.spread, again));
            EXPECT_EQ(a, b);
            // Rounding can push the dot product of two unit vectors slightly past 1, where `acos`
            // returns NaN, so it is clamped first.
            const float angle = std::acos(std::clamp(glm::dot(a, forward), -1.0f, 1.0f));
            EXPECT_LE(angle, c.maxAngle);
            widest = std::max(widest, angle);
        }
        // The cone is used, not just its axis: a full spread reaches well behind the aim.
        EXPECT_GT(widest, c.spread * 0.5f);
    }
    // Zero spread has to return the aim itself, compared exactly, which the shots without spread
    // rely on when they are matched to the camera direction.
    bm::Random unused = WeaponUtilities::SpreadRandom(7);
    EXPECT_EQ(WeaponUtilities::CalculateSpreadRotation(aim, 0.0f, unused), aim);
}

TEST_F(WeaponFiring, ShotsStartAtTheOverrideWhenItHasATransformElseAtTheMuzzle) {
    const bm::Entity holder = world.CreateEntity();
    world.AddComponent(holder, bm::LocalTransform::FromPosition({10.0f, 0.0f, 0.0f}));
    // The view has a local transform and a parent but no `LocalToWorld`, so its world position can
    // only come from combining the chain: (10, 0, 0) + (0, 1.5, 0) = (10, 1.5, 0).
    const bm::Entity view = world.CreateEntity();
    world.AddComponent(view, bm::LocalTransform::FromPosition({0.0f, 1.5f, 0.0f}));
    world.AddComponent(view, bm::Parent{holder});
    const bm::Entity muzzle = world.CreateEntity();
    world.AddComponent(muzzle, bm::LocalTransform::FromPosition({1.0f, 2.0f, 3.0f}));
    world.AddComponent(muzzle, bm::LocalToWorld{bm::LocalTransform::FromPosition({1.0f, 2.0f, 3.0f}).ToMatrix()});
    const bm::Entity bare = world.CreateEntity();  // no transform at all

    struct Case {
        bm::Entity shotOrigin, override;
        bm::float3 start, muzzlePoint;
    };
    // An override that is null or lacks a transform falls back to the muzzle, and a muzzle without
    // a transform falls back to the world origin. The first row shows that an override moves the
    // start of the shot but not the reported muzzle point.
    const Case cases[] = {
        {muzzle, view, {10.0f, 1.5f, 0.0f}, {1.0f, 2.0f, 3.0f}},  // the parent chain is walked now
        {muzzle, bm::Entity::Null, {1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 3.0f}},
        {muzzle, bare, {1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 3.0f}},
        {bare, bm::Entity::Null, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        BaseWeapon tuning = Automatic(0.05f);
        tuning.ShotOrigin = c.shotOrigin;
        const bm::Entity weapon = AddWeapon(tuning);
        world.SetComponent(weapon, WeaponShotSimulationOriginOverride{c.override});
        Tick(weapon, true, 0.05f);
        const std::vector<WeaponProjectileEvent> events = Events(weapon);
        // A fatal check, because the lines below index the first event. The default of one
        // projectile per shot makes a single event the right count.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].SimulationPosition, c.start);
        EXPECT_EQ(events[0].VisualPosition, c.start);
        EXPECT_EQ(events[0].MuzzleOriginPoint, c.muzzlePoint);
    }
}

}  // namespace
}  // namespace game::testing
