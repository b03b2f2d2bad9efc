// Raycast hits on the server and the predicting client: damage, the bot's half damage, the shield,
// the hit marker, one kill credit with the right names, the shot records other clients draw from
// and how long they are kept.
#include "WeaponWorldFixture.h"

#include <algorithm>

namespace game::testing {
namespace {

class WeaponHits : public WeaponWorldFixture {};

TEST_F(WeaponHits, DamageDependsOnTheShooterAndTheTargetsShield) {
    struct Case {
        const char* what;
        bool bot, shield;
        float health;
    };
    const Case cases[] = {
        {"player", false, false, 70.0f},
        {"bot deals half", true, false, 85.0f},
        {"shield keeps health", false, true, 100.0f},
    };
    uint32_t tick = 100;
    float z = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        z += 50.0f;
        const Fighter shooter = AddFighter("Shooter", {0.0f, 0.0f, z}, c.bot);
        const Fighter target = AddFighter("Target", {0.0f, 0.0f, z + 10.0f});
        world.GetComponentRW<Health>(target.Character).IsShieldActivated = c.shield;
        Tick(shooter, true, ++tick);
        EXPECT_EQ(WeaponOf(shooter).TotalShotsCount, 1u);
        EXPECT_FLOAT_EQ(HealthOf(target).CurrentHealth, c.health);
        EXPECT_TRUE(WeaponOf(shooter).HitFound);
        EXPECT_EQ(HealthOf(target).IsRecieveDamage, !c.shield);
        if (!c.shield) {
            EXPECT_FLOAT_EQ(HealthOf(target).DamageStartTime, 0.25f);
            EXPECT_EQ(HealthOf(target).HitDirection, bm::float3(0.0f, 0.0f, 1.0f));
        }
        EXPECT_EQ(ScoreOf(shooter).Kills, 0);
    }
}

TEST_F(WeaponHits, AnOverkillIsCreditedOnceWithBothNames) {
    const Fighter ann = AddFighter("Ann", {0.0f, 0.0f, 0.0f});
    const Fighter bob = AddFighter("Bob", {0.0f, 0.0f, 10.0f});
    world.GetComponentRW<Health>(bob.Character).CurrentHealth = 10.0f;
    // Two rays in the one tick: the second finds Bob dead already.
    world.GetComponentRW<BaseWeapon>(ann.Weapon).ProjectilesPerShot = 2;
    bm::LogCapture log;
    Tick(ann, true, 200);
    EXPECT_FLOAT_EQ(HealthOf(bob).CurrentHealth, -20.0f);
    EXPECT_TRUE(HealthOf(bob).PlayerDataSent);
    EXPECT_TRUE(WeaponOf(ann).HitFound);
    // More shots at the dead body credit nothing more.
    for (uint32_t tick = 201; tick < 220; ++tick) Tick(ann, true, tick);
    EXPECT_GT(WeaponOf(ann).TotalShotsCount, 3u);
    EXPECT_FLOAT_EQ(HealthOf(bob).CurrentHealth, -20.0f);
    EXPECT_EQ(ScoreOf(ann).Kills, 1);
    EXPECT_EQ(ScoreOf(ann).KilledPlayer.View(), "Bob");
    EXPECT_EQ(ScoreOf(ann).KilledBy.View(), "Ann");
    EXPECT_EQ(ScoreOf(bob).KilledBy.View(), "Ann");
    EXPECT_EQ(ScoreOf(bob).Kills, 0);
    EXPECT_EQ(log.Count("[Server] Ann killed Bob"), 1u);
}

TEST_F(WeaponHits, ShotsHitWhereTheTargetWasOnTheShootersScreenNotWhereItIsNow) {
    struct Case {
        uint32_t delay;  // ticks the shooter's view lags behind its command
        float health;
    };
    // At 60 ticks a second, six ticks are the 100 ms the shooter's screen is behind.
    const Case cases[] = {{6, 70.0f}, {0, 100.0f}};
    uint32_t tick = 1000;
    float x = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        x += 50.0f;
        const Fighter ann = AddFighter("Ann", {x, 0.0f, 0.0f});
        const Fighter bob = AddFighter("Bob", {x, 0.0f, 10.0f});
        for (int i = 0; i < 10; ++i) Tick(ann, false, ++tick);
        // Bob steps out of the line of fire; the shot comes the next tick.
        Move(bob.Character, {x + 3.0f, 0.0f, 10.0f});
        Tick(ann, false, ++tick);
        world.GetComponentRW<WeaponControl>(ann.Weapon).InterpolationDelay = c.delay;
        Tick(ann, true, ++tick);
        EXPECT_EQ(WeaponOf(ann).TotalShotsCount, 1u);
        EXPECT_FLOAT_EQ(HealthOf(bob).CurrentHealth, c.health);
    }
}

TEST_F(WeaponHits, AKillWithoutPlayersLowersHealthButCreditsNobody) {
    const Fighter ann = AddFighter("Ann", {0.0f, 0.0f, 0.0f});
    const Fighter bob = AddFighter("Bob", {0.0f, 0.0f, 10.0f});
    world.GetComponentRW<Health>(bob.Character).CurrentHealth = 10.0f;
    world.DestroyEntity(bob.Player);
    Tick(ann, true, 300);
    EXPECT_FLOAT_EQ(HealthOf(bob).CurrentHealth, -20.0f);
    EXPECT_FALSE(HealthOf(bob).PlayerDataSent);
    EXPECT_EQ(ScoreOf(ann).Kills, 0);
}

TEST_F(WeaponHits, PreciseRecordsCarryHitsAndMissesEndPoints) {
    const Fighter ann = AddFighter("Ann", {0.0f, 0.0f, 0.0f});
    AddFighter("Bob", {0.0f, 0.0f, 10.0f});
    Tick(ann, true, 400);
    world.GetComponentRW<BaseWeapon>(ann.Weapon).cameraRotation = bm::float4(0.0f, 1.0f, 0.0f, 0.0f);  // turned about
    Tick(ann, true, 410);
    const std::vector<RaycastWeaponVisualProjectileEvent> shots = Shots(ann);
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[0].Tick, 400u);
    EXPECT_EQ(shots[0].DidHit, 1);
    EXPECT_NEAR(shots[0].EndPoint.z, 9.6f, 1e-3f);
    EXPECT_NEAR(shots[0].HitNormal.z, -1.0f, 1e-3f);
    // A miss ends where the ray's range does, so its tracer flies the whole way.
    EXPECT_EQ(shots[1].Tick, 410u);
    EXPECT_EQ(shots[1].DidHit, 0);
    const bm::float3 muzzle(0.0f, 1.2f, 0.6f);
    EXPECT_NEAR(glm::distance(shots[1].EndPoint, muzzle), 1000.0f, 1e-2f);
    EXPECT_LT(shots[1].EndPoint.z, -900.0f);
    EXPECT_EQ(shots[1].HitNormal, bm::float3(0.0f));
}

TEST_F(WeaponHits, ShotRecordsStayForThePolledTicksAndTheFirstWindowKeepsThem) {
    struct Case {
        uint32_t recorded, next;
        size_t kept;
    };
    const Case cases[] = {
        {1000, 1030, 2},  // 30 ticks on: still inside the window
        {1000, 1031, 1},  // 31 ticks on: the old record goes with the next shot
        {5, 20, 2},       // the match's first ticks: nothing wraps to the far end of the range
    };
    float z = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        z += 50.0f;
        const Fighter ann = AddFighter("Ann", {0.0f, 0.0f, z});
        Tick(ann, true, c.recorded);
        ASSERT_EQ(Shots(ann).size(), 1u);
        Tick(ann, false, c.next - 1);
        Tick(ann, true, c.next);
        const std::vector<RaycastWeaponVisualProjectileEvent> shots = Shots(ann);
        ASSERT_EQ(shots.size(), c.kept);
        EXPECT_TRUE(std::any_of(shots.begin(), shots.end(), [&](const auto& shot) { return shot.Tick == c.next; }));
    }
}

TEST_F(WeaponHits, NoRecordsInBandwidthEfficientModeAndNoShotsWithoutRange) {
    const Fighter ann = AddFighter("Ann", {0.0f, 0.0f, 0.0f});
    const Fighter bob = AddFighter("Bob", {0.0f, 0.0f, 10.0f});
    world.GetComponentRW<RaycastWeapon>(ann.Weapon).VisualsSyncMode = RaycastWeaponVisualsSyncMode::BandwidthEfficient;
    Tick(ann, true, 500);
    EXPECT_TRUE(Shots(ann).empty());
    EXPECT_FLOAT_EQ(HealthOf(bob).CurrentHealth, 70.0f);

    // A shot template without range and damage: the weapon fires but resolves nothing.
    const bm::Entity bare = world.CreateEntity();
    world.GetComponentRW<RaycastWeapon>(ann.Weapon).ProjectilePrefab = bare;
    Tick(ann, true, 510);
    EXPECT_EQ(WeaponOf(ann).TotalShotsCount, 2u);
    EXPECT_FLOAT_EQ(HealthOf(bob).CurrentHealth, 70.0f);
}

TEST_F(WeaponHits, TheCharacterLearnsItsWeaponsReloadAtTheStartOfTheNextTick) {
    const Fighter ann = AddFighter("Ann", {0.0f, 0.0f, 0.0f});
    world.AddComponent<bm::GhostOwnerIsLocal>(ann.Character);
    BaseWeapon& weapon = world.GetComponentRW<BaseWeapon>(ann.Weapon);
    weapon.BulletCount = weapon.CurrentBulletCount = 1;
    weapon.ReloadTimeDuration = 1.0f;
    Tick(ann, true, 700);
    EXPECT_TRUE(WeaponOf(ann).IsReloading);
    // The animation sees the state the tick started with.
    EXPECT_FALSE(world.GetComponent<ThirdPersonCharacterControl>(ann.Character).IsReloading);
    Tick(ann, false, 701);
    EXPECT_TRUE(world.GetComponent<ThirdPersonCharacterControl>(ann.Character).IsReloading);
}

class ClientWeaponHits : public WeaponWorldFixture {
protected:
    ClientWeaponHits() : WeaponWorldFixture(bm::WorldFlags::Client) {}
};

TEST_F(ClientWeaponHits, APredictingClientChangesNoHealthScoreOrHitMarkerAndHitsOncePerTick) {
    const Fighter ann = AddFighter("Ann", {0.0f, 0.0f, 0.0f});
    const Fighter bob = AddFighter("Bob", {0.0f, 0.0f, 10.0f});
    world.GetComponentRW<Health>(bob.Character).CurrentHealth = 10.0f;
    Tick(ann, true, 600);
    EXPECT_EQ(WeaponOf(ann).TotalShotsCount, 1u);
    EXPECT_FLOAT_EQ(HealthOf(bob).CurrentHealth, 10.0f);
    EXPECT_FALSE(HealthOf(bob).PlayerDataSent);
    EXPECT_FALSE(WeaponOf(ann).HitFound);
    EXPECT_EQ(ScoreOf(ann).Kills, 0);
    // The client still records its own shot for its shot visuals.
    ASSERT_EQ(Shots(ann).size(), 1u);
    EXPECT_EQ(Shots(ann)[0].DidHit, 1);

    // Re-predicting the tick rebuilds the shot but records no second hit.
    world.GetComponentRW<BaseWeapon>(ann.Weapon).TotalShotsCount = 0;
    world.GetComponentRW<BaseWeapon>(ann.Weapon).ShotTimer = 0.2f;
    WeaponControl& control = world.GetComponentRW<WeaponControl>(ann.Weapon);
    control.ShootPressed = true;
    control.ShootReleased = false;
    world.GetSingletonRW<bm::NetworkTime>().IsFirstTimeFullyPredictingTick = false;
    world.PushTime(bm::TimeData{elapsed, kDt});
    weapons->Update();
    world.PopTime();
    EXPECT_EQ(WeaponOf(ann).TotalShotsCount, 1u);
    EXPECT_EQ(world.GetBuffer<WeaponProjectileEvent>(ann.Weapon).Length(), 1);
    EXPECT_EQ(Shots(ann).size(), 1u);
}

}  // namespace
}  // namespace game::testing
