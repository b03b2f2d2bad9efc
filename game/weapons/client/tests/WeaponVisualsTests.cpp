// Client weapon presentation: the presented-shot counters around re-simulation, set-backs and
// wrap; barrel spin-down; and the drawn matrix of a projectile.
#include "engine/ecs/Transforms.h"
#include "engine/ecs/World.h"
#include "game/weapons/BaseWeapon.h"
#include "game/weapons/MachineGunVisuals.h"
#include "game/weapons/PrefabProjectile.h"
#include "game/weapons/client/FinalizeWeaponLastShotVisualsSystem.h"
#include "game/weapons/client/FinalizeWeaponLastVisualTotalProjectilesCountSystem.h"
#include "game/weapons/client/InitializeWeaponLastShotVisualsSystem.h"
#include "game/weapons/client/InitializeWeaponLastVisualTotalProjectilesCountSystem.h"
#include "game/weapons/client/MachineGunVisualsSystem.h"
#include "game/weapons/client/PrefabProjectileVisualsSystem.h"
#include "game/weapons/client/ProjectileVisualMatrix.h"
#include "game/weapons/client/ShotVisualCounters.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace game::testing {
namespace {

using bm::Entity;
using bm::float3;

// One client world with a weapon; Frame() runs the group's opening steps, reads what a consumer
// would see as new, then the closing steps.
struct VisualsWorld {
    VisualsWorld() {
        weapon = world.CreateEntity();
        world.AddComponent(weapon, BaseWeapon{});
        world.SetTime(bm::TimeData{0.0, 1.0f / 60.0f});
    }
    struct Seen {
        uint32_t shots, projectiles;
    };
    // The counters may go down as well as up, as a prediction would leave them. The order matters:
    // the initialize systems settle the last-presented counters, the difference is read, and the
    // finalize systems then catch them up. Read after that, the difference would be zero.
    Seen Frame(uint32_t shots, uint32_t projectiles) {
        BaseWeapon& w = world.GetComponentRW<BaseWeapon>(weapon);
        w.TotalShotsCount = shots;
        w.TotalProjectilesCount = projectiles;
        world.GetOrCreateSystem<InitializeWeaponLastShotVisualsSystem>().Update();
        world.GetOrCreateSystem<InitializeWeaponLastVisualTotalProjectilesCountSystem>().Update();
        const BaseWeapon& now = world.GetComponent<BaseWeapon>(weapon);
        const Seen seen{ShotVisualCounters::NewSince(now.LastVisualTotalShotsCount, now.TotalShotsCount),
                        ShotVisualCounters::NewSince(now.LastVisualTotalProjectilesCount, now.TotalProjectilesCount)};
        world.GetOrCreateSystem<FinalizeWeaponLastShotVisualsSystem>().Update();
        world.GetOrCreateSystem<FinalizeWeaponLastVisualTotalProjectilesCountSystem>().Update();
        return seen;
    }
    bm::World world{"VisualsClient", bm::WorldFlags::Game | bm::WorldFlags::Client};
    Entity weapon;
};

// In the set-back case the totals run 10, 12, 11, 12: two new shots at 12, none at 11, and one
// when 12 comes round again, because the last-presented counter has followed the total down to 11.
// At the wrap, the frame landing on 0 likewise shows nothing, and the next one counts from 0.
TEST(ShotVisualBookkeeping, EachShotIsPresentedOnce) {
    constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();
    const struct {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> frames;  // counters as each frame's prediction left them
        // One entry per frame, used for shots and projectiles alike, since both counters are fed
        // the same totals.
        std::vector<uint32_t> newShots;
    } cases[] = {
        {"first seen at 57 shows nothing, the next shot one", {{57, 57}, {57, 57}, {58, 58}}, {0, 0, 1}},
        {"two shots predicted in one frame", {{3, 3}, {5, 5}}, {0, 2}},
        {"the same tick re-simulated after a rollback", {{3, 3}, {4, 4}, {4, 4}, {4, 4}}, {0, 1, 0, 0}},
        {"set back by the server, then raised again", {{10, 10}, {12, 12}, {11, 11}, {12, 12}}, {0, 2, 0, 1}},
        {"wrapping past the largest counter", {{kMax, kMax}, {0, 0}, {1, 1}}, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world makes frame 0 the first sight of the weapon, which is why each expected
        // list starts with 0.
        VisualsWorld client;
        for (size_t f = 0; f < c.frames.size(); ++f) {
            const VisualsWorld::Seen seen = client.Frame(c.frames[f].first, c.frames[f].second);
            EXPECT_EQ(seen.shots, c.newShots[f]) << "frame " << f;
            EXPECT_EQ(seen.projectiles, c.newShots[f]) << "frame " << f;
        }
    }
}

// A new shot sets the speed to 6.283 radians per second; without further shots it drops by 3 per
// second, so it takes about 2.09 seconds to stop.
TEST(MachineGunBarrel, SpinsAtFullSpeedWhileFiringAndStopsAfterAboutTwoSeconds) {
    VisualsWorld client;
    const Entity barrel = client.world.CreateEntity();
    client.world.AddComponent(barrel, bm::LocalTransform{float3(0, 0, 0.3f), glm::quat(1, 0, 0, 0), 1.0f});
    client.world.AddComponent(client.weapon, MachineGunVisuals{barrel, 6.2831855f, 3.0f, 0.0f});
    // The barrel system is the consumer here, so it runs between the initialize and finalize
    // steps. Passing the same total again means a frame without firing.
    const auto frame = [&](uint32_t shots) {
        BaseWeapon& w = client.world.GetComponentRW<BaseWeapon>(client.weapon);
        w.TotalShotsCount = shots;
        client.world.GetOrCreateSystem<InitializeWeaponLastShotVisualsSystem>().Update();
        client.world.GetOrCreateSystem<MachineGunVisualsSystem>().Update();
        client.world.GetOrCreateSystem<FinalizeWeaponLastShotVisualsSystem>().Update();
        return client.world.GetComponent<MachineGunVisuals>(client.weapon).CurrentSpinVelocity;
    };
    // This frame records 0 as already presented; without it the total of 1 would be a first sight
    // and not count as a shot.
    frame(0);
    EXPECT_FLOAT_EQ(frame(1), 6.2831855f);
    const glm::quat turned = client.world.GetComponent<bm::LocalTransform>(barrel).Rotation;
    // One frame at full speed turns the barrel by 6.283 / 60, about 0.105 radians, around its own
    // z axis.
    EXPECT_NEAR(glm::angle(turned), 6.2831855f / 60.0f, 1e-4f);
    EXPECT_NEAR(glm::axis(turned).z, 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(client.world.GetComponent<bm::LocalTransform>(barrel).Position.z, 0.3f);

    // Each idle frame takes off 3 / 60 = 0.05, so 6.283 needs 126 frames, the last one cut off at
    // zero. The loop counts the 125 that still turn, hence the added one below; the limit of 1000
    // keeps a speed that fails to reach zero from hanging the run.
    int framesToStop = 0;
    while (frame(1) > 0.0f && framesToStop < 1000) ++framesToStop;
    const float seconds = float(framesToStop + 1) / 60.0f;
    EXPECT_NEAR(seconds, 6.2831855f / 3.0f, 1.0f / 60.0f);
    EXPECT_EQ(frame(1), 0.0f);

    // Without a transform on the barrel nothing turns and the speed stays.
    client.world.RemoveComponent<bm::LocalTransform>(barrel);
    // The total of 2 passed next is a new shot that would otherwise raise the speed to 6.283, so
    // an unchanged 2.0 shows that neither firing nor slowing was applied.
    client.world.GetComponentRW<MachineGunVisuals>(client.weapon).CurrentSpinVelocity = 2.0f;
    EXPECT_FLOAT_EQ(frame(2), 2.0f);
}

// The drawn position is the simulated one plus the visual offset, which fades linearly over the
// correction time. With offset (1, 0, 0) at the simulated point (1, 1, 0), a lifetime of 0.15 out
// of 0.3 leaves half of it: x = 1.5. Past the duration, or with a duration of 0, no offset
// remains.
TEST(ProjectileVisualMatrix, GlidesFromTheShownStartOntoTheSimulatedPath) {
    const struct {
        const char* name;
        float lifetime, duration;
        float3 velocity;
        float3 expectedPosition;
        // True where the velocity gives no usable heading, being zero or parallel to the up axis.
        bool identityRotation;
    } cases[] = {
        {"at spawn", 0.0f, 0.3f, {0, 0, 10}, {2, 1, 0}, false},
        {"halfway through the correction", 0.15f, 0.3f, {0, 0, 10}, {1.5f, 1, 0}, false},
        {"after the correction", 0.5f, 0.3f, {0, 0, 10}, {1, 1, 0}, false},
        {"without a correction duration", 0.0f, 0.0f, {0, 0, 10}, {1, 1, 0}, false},
        {"flying straight up", 0.5f, 0.3f, {0, 10, 0}, {1, 1, 0}, true},
        {"standing still", 0.5f, 0.3f, {0, 0, 0}, {1, 1, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bm::World world{"VisualsClient", bm::WorldFlags::Game | bm::WorldFlags::Client};
        const Entity p = world.CreateEntity();
        const glm::quat spin = glm::angleAxis(0.7f, float3(0, 0, 1));
        world.AddComponent(p, bm::LocalTransform{float3(1, 1, 0), spin, 2.0f});
        world.AddComponent(p, bm::LocalToWorld{});
        PrefabProjectile projectile;
        projectile.VisualOffsetCorrectionDuration = c.duration;
        projectile.LifetimeCounter = c.lifetime;
        projectile.Velocity = c.velocity;
        projectile.VisualOffset = float3(1, 0, 0);
        world.AddComponent(p, projectile);
        world.GetOrCreateSystem<PrefabProjectileVisualsSystem>().Update();

        const bm::LocalToWorld drawn = world.GetComponent<bm::LocalToWorld>(p);
        EXPECT_NEAR(drawn.Position().x, c.expectedPosition.x, 1e-5f);
        EXPECT_NEAR(drawn.Position().y, c.expectedPosition.y, 1e-5f);
        EXPECT_NEAR(drawn.Position().z, c.expectedPosition.z, 1e-5f);
        EXPECT_NEAR(glm::length(drawn.Forward()), 2.0f, 1e-5f);  // the local scale is kept
        const float3 forward = glm::normalize(drawn.Forward());
        if (c.identityRotation) {
            EXPECT_NEAR(forward.z, 1.0f, 1e-5f);
            // Forward cannot reveal a leftover of the 0.7 roll around z, but up can: its y would
            // be cos 0.7, about 0.76. The drawn rotation must come from the velocity and not from
            // the local transform.
            EXPECT_NEAR(glm::normalize(drawn.Up()).y, 1.0f, 1e-5f);
        } else {
            EXPECT_NEAR(glm::dot(forward, glm::normalize(c.velocity)), 1.0f, 1e-5f);
        }
    }
}

TEST(ProjectileVisualMatrix, TheTransformUpdateLeavesProjectilesAlone) {
    bm::World world{"VisualsClient", bm::WorldFlags::Game | bm::WorldFlags::Client};
    const Entity p = world.CreateEntity();
    world.AddComponent(p, bm::LocalTransform::FromPosition(float3(1, 1, 0)));
    // A diagonal of 3 is a marker that the transform at (1, 1, 0) could not produce, so an
    // overwrite would show. Having a PrefabProjectile is what exempts the entity.
    world.AddComponent(p, bm::LocalToWorld{glm::mat4(3.0f)});
    world.AddComponent(p, PrefabProjectile{});
    world.GetOrCreateSystem<bm::LocalToWorldSystem>().Update();
    EXPECT_EQ(world.GetComponent<bm::LocalToWorld>(p).Value, glm::mat4(3.0f));
}

}  // namespace
}  // namespace game::testing
