// The weapon step with its reload hand-over and firing across the workers ends where one thread
// leaves it: a crowd of fighters shooting along crowded lanes, reloading and killing, run on one
// worker and on eight, compared bit for bit tick by tick.
#include "WeaponWorldFixture.h"

#include "engine/ecs/Jobs.h"

#include <bit>
#include <cmath>
#include <random>
#include <type_traits>

namespace game::testing {
namespace {

constexpr int kLanes = 6;
constexpr int kPerLane = 10;
constexpr int kTicks = 240;

struct Tally {
    uint32_t shots = 0;
    int reloads = 0, kills = 0, hits = 0;
};

class CrowdFight : public WeaponWorldFixture {
public:
    void TestBody() override {}

    // Every fighter's weapon, control, health and score, and its shot records, as raw words.
    std::vector<uint32_t> Play(const int workers, Tally& tally) {
        bm::Jobs::SetWorkerCount(workers);
        SetUp();
        std::vector<Fighter> fighters;
        for (int lane = 0; lane < kLanes; ++lane) {
            for (int i = 0; i < kPerLane; ++i) {
                // Lanes along +Z, so each fighter's shots go into the backs of those ahead of it.
                Fighter f = AddFighter("fighter" + std::to_string(lane * kPerLane + i),
                                       bm::float3(float(lane) * 6.0f, 0.0f, float(i) * 2.5f), (i % 3) == 0);
                world.AddComponent<bm::GhostOwnerIsLocal>(f.Character);
                BaseWeapon& weapon = world.GetComponentRW<BaseWeapon>(f.Weapon);
                weapon.BulletCount = weapon.CurrentBulletCount = 6 + (i % 4);
                weapon.ReloadTimeDuration = 0.3f;
                weapon.Automatic = (i % 2) == 0;
                fighters.push_back(f);
            }
        }
        std::mt19937 random(5);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::vector<uint32_t> trace;
        // Field by field: a whole struct would carry its padding, which no run sets.
        const auto put = [&trace](const auto value) {
            if constexpr (std::is_same_v<decltype(value), const float>) {
                trace.push_back(std::bit_cast<uint32_t>(value));
            } else if constexpr (std::is_same_v<decltype(value), const bm::float3>) {
                for (int k = 0; k < 3; ++k) trace.push_back(std::bit_cast<uint32_t>(value[k]));
            } else {
                trace.push_back(static_cast<uint32_t>(value));
            }
        };
        for (int tick = 1; tick <= kTicks; ++tick) {
            for (const Fighter& f : fighters) {
                WeaponControl& control = world.GetComponentRW<WeaponControl>(f.Weapon);
                control.ShootPressed = unit(random) < 0.6f;
                control.ShootReleased = !control.ShootPressed;
                control.ReloadPressed = unit(random) < 0.05f;
                // A slight sway, so some shots miss their lane and some find the next one.
                const float yaw = (unit(random) - 0.5f) * 0.1f;
                world.GetComponentRW<BaseWeapon>(f.Weapon).cameraRotation = bm::float4(0.0f, std::sin(yaw), 0.0f, std::cos(yaw));
            }
            bm::NetworkTime& time = world.GetSingletonRW<bm::NetworkTime>();
            time.ServerTick = bm::NetworkTick(uint32_t(tick));
            time.IsFirstTimeFullyPredictingTick = true;
            world.PushTime(bm::TimeData{elapsed, kDt});
            ecb->Update();
            physics->Update();
            history->Update();
            weapons->Update();
            world.PopTime();
            elapsed += kDt;
            for (const Fighter& f : fighters) {
                const BaseWeapon& weapon = world.GetComponent<BaseWeapon>(f.Weapon);
                put(weapon.TotalShotsCount);
                put(weapon.TotalProjectilesCount);
                put(weapon.CurrentBulletCount);
                put(weapon.IsReloading);
                put(weapon.ReloadTimer);
                put(weapon.ShotTimer);
                put(weapon.IsFiring);
                put(weapon.HitFound);
                put(world.GetComponent<WeaponControl>(f.Weapon).ReloadPressed);
                put(world.GetComponent<ThirdPersonCharacterControl>(f.Character).IsReloading);
                const Health& health = world.GetComponent<Health>(f.Character);
                put(health.CurrentHealth);
                put(health.HitDirection);
                put(world.GetComponent<PlayerScore>(f.Character).Kills);
                const auto events = world.GetBuffer<WeaponProjectileEvent>(f.Weapon);
                for (int e = 0; e < events.Length(); ++e) {
                    put(events[e].ID);
                    put(events[e].SimulationPosition);
                    put(events[e].SimulationDirection);
                    put(events[e].MuzzleOriginPoint);
                }
                for (const RaycastWeaponVisualProjectileEvent& shot : Shots(f)) {
                    put(shot.Tick);
                    put(shot.DidHit);
                    put(shot.EndPoint);
                    put(shot.HitNormal);
                }
                tally.reloads += world.GetComponent<ThirdPersonCharacterControl>(f.Character).IsReloading ? 1 : 0;
                tally.hits += weapon.HitFound ? 1 : 0;
            }
        }
        for (const Fighter& f : fighters) {
            tally.shots += world.GetComponent<BaseWeapon>(f.Weapon).TotalShotsCount;
            tally.kills += world.GetComponent<PlayerScore>(f.Character).Kills;
        }
        bm::Jobs::SetWorkerCount(0);
        return trace;
    }
};

TEST(WeaponsParallel, ACrowdFightMatchesOneThreadBitForBit) {
    Tally serialTally, parallelTally;
    CrowdFight serial, parallel;
    const std::vector<uint32_t> one = serial.Play(1, serialTally);
    const std::vector<uint32_t> many = parallel.Play(8, parallelTally);
    ASSERT_EQ(one.size(), many.size());
    size_t firstDifference = one.size();
    for (size_t i = 0; i < one.size() && firstDifference == one.size(); ++i) {
        if (one[i] != many[i]) firstDifference = i;
    }
    EXPECT_EQ(firstDifference, one.size()) << "the runs part at word " << firstDifference;
    // The fight must have exercised what it compares.
    EXPECT_GT(serialTally.shots, 1000u);
    EXPECT_GT(serialTally.reloads, 100);
    EXPECT_GT(serialTally.hits, 100);
    EXPECT_GT(serialTally.kills, 3);
}

}  // namespace
}  // namespace game::testing
