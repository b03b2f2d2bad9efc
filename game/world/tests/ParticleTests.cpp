// Burst particles: the draws of a burst against values worked out by hand from the generator,
// empty and fixed ranges, a zero lifetime, identical bursts from one chunk, parented bursts, and
// the flight and shrinking of a particle.
#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/Transforms.h"
#include "engine/ecs/World.h"
#include "game/world/Particle.h"
#include "game/world/ParticleSpawner.h"
#include "game/world/ParticleSpawnerParent.h"
#include "game/world/ParticleSystem.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <vector>

namespace game::testing {
namespace {

using bm::Entity;
using bm::float3;

// Runs the particle system in a small client world with a fixed 0.1 s step. A test adds spawner
// entities, or a particle directly, and calls Frame: the system records its changes and the
// command buffer system plays them back, so the results can be read straight afterwards. The
// prefab carries a Particle of its own but is marked as a prefab, which keeps it out of the
// particle counts the tests expect.
struct ParticleWorld {
    ParticleWorld() {
        world.SetTime(bm::TimeData{0.0, 0.1f});
        ecb = &world.GetOrCreateSystem<bm::BeginSimulationEntityCommandBufferSystem>();
        particles = &world.GetOrCreateSystem<ParticleSystem>();
        prefab = world.CreateEntity();
        world.AddComponent<bm::Prefab>(prefab);
        world.AddComponent(prefab, bm::LocalTransform{});
        world.AddComponent(prefab, Particle{});
    }
    // The parent component is added even when the parent is null, so all spawners have the same
    // set of components and can share a chunk. The scale of 3 is deliberate: it must not reach the
    // particles.
    Entity AddSpawner(ParticleSpawner spawner, float3 at, Entity parent = Entity::Null) {
        spawner.ParticlePrefab = prefab;
        const Entity e = world.CreateEntity();
        world.AddComponent(e, bm::LocalTransform{at, rotation, 3.0f});
        world.AddComponent(e, spawner);
        world.AddComponent(e, ParticleSpawnerParent{parent});
        return e;
    }
    // One update of the system and the playback of what it recorded.
    void Frame() {
        // The order matters: the playback must follow the recording, or a burst would only show up
        // one frame later.
        particles->Update();
        ecb->Update();
    }
    std::vector<Entity> Particles() {
        std::vector<Entity> out;
        world.CreateQuery(bm::QueryDesc().WithAll<Particle>()).ForEach([&](Entity e, const Particle&) { out.push_back(e); });
        return out;
    }
    bm::World world{"ParticleWorld", bm::WorldFlags::Game | bm::WorldFlags::Client};
    bm::SystemBase* ecb = nullptr;
    bm::SystemBase* particles = nullptr;
    Entity prefab;
    glm::quat rotation = glm::angleAxis(0.5f, float3(0, 1, 0));
};

ParticleSpawner Ranges(int count, glm::vec2 lifetime, glm::vec2 scale, glm::vec2 speed) {
    ParticleSpawner s;
    s.ParticleCount = count;
    s.ParticleLifetimeMinMax = lifetime;
    s.ParticleScaleMinMax = scale;
    s.ParticleSpeedMinMax = speed;
    return s;
}

// The expected numbers depend on the seed, the order of the draws and the number of draws per
// particle, so changing any of these breaks them. They stay within the given ranges: the first
// velocity has a length of about 2.26, between the speeds 2 and 4.
TEST(ParticleBurst, DrawsFollowTheChunkSeededGenerator) {
    ParticleWorld w;
    const Entity spawner = w.AddSpawner(Ranges(2, {1, 3}, {0.5f, 1.5f}, {2, 4}), {1, 2, 3});
    w.Frame();
    EXPECT_FALSE(w.world.Exists(spawner));
    const std::vector<Entity> made = w.Particles();
    ASSERT_EQ(made.size(), 2u);
    // Chunk 0: Wang hash of 62, one xorshift step; five draws per particle.
    const struct {
        float lifetime, scale;
        float3 velocity;
    } golden[] = {
        {1.6284113f, 1.4984092f, {-1.5383237f, 1.6543831f, 0.0791276f}},
        {1.0549603f, 0.9492037f, {2.2890360f, 1.0747217f, -1.6023848f}},
    };
    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(i);
        const Particle& p = w.world.GetComponent<Particle>(made[i]);
        EXPECT_NEAR(p.Lifetime, golden[i].lifetime, 1e-5f);
        EXPECT_NEAR(p.StartingScale, golden[i].scale, 1e-5f);
        EXPECT_NEAR(p.Velocity.x, golden[i].velocity.x, 1e-4f);
        EXPECT_NEAR(p.Velocity.y, golden[i].velocity.y, 1e-4f);
        EXPECT_NEAR(p.Velocity.z, golden[i].velocity.z, 1e-4f);
        // A new particle has not aged yet in the frame that creates it.
        EXPECT_EQ(p.CurrentLifetime, 0.0f);
        const bm::LocalTransform& t = w.world.GetComponent<bm::LocalTransform>(made[i]);
        EXPECT_EQ(t.Position, float3(1, 2, 3));
        // Neither the spawner's scale of 3 nor the drawn StartingScale is applied at birth.
        EXPECT_EQ(t.Scale, 1.0f);
        // For unit quaternions a dot product of 1 means the same rotation, here the spawner's own.
        EXPECT_FLOAT_EQ(glm::dot(t.Rotation, w.rotation), 1.0f);
    }
}

TEST(ParticleBurst, EmptyAndFixedRanges) {
    ParticleWorld w;
    // A count of zero makes no particles, but the spawner must still be removed, or it would be
    // processed again on later frames.
    const Entity none = w.AddSpawner(Ranges(0, {1, 2}, {1, 2}, {1, 2}), {0, 0, 0});
    w.AddSpawner(Ranges(5, {2, 2}, {0.7f, 0.7f}, {3, 3}), {0, 0, 0});
    w.Frame();
    EXPECT_FALSE(w.world.Exists(none));
    const std::vector<Entity> made = w.Particles();
    ASSERT_EQ(made.size(), 5u);
    for (const Entity e : made) {
        const Particle& p = w.world.GetComponent<Particle>(e);
        EXPECT_EQ(p.Lifetime, 2.0f);
        EXPECT_FLOAT_EQ(p.StartingScale, 0.7f);
        // The direction is still random when the speed range is fixed, so only the length of the
        // velocity can be checked.
        EXPECT_NEAR(glm::length(p.Velocity), 3.0f, 1e-5f);
    }
}

TEST(ParticleBurst, SpawnersOfOneChunkBurstAlikeEachAtItsPose) {
    ParticleWorld w;
    w.AddSpawner(Ranges(3, {1, 3}, {0.5f, 1.5f}, {2, 4}), {0, 0, 0});
    w.AddSpawner(Ranges(3, {1, 3}, {0.5f, 1.5f}, {2, 4}), {5, 0, 0});
    w.Frame();
    const std::vector<Entity> made = w.Particles();
    ASSERT_EQ(made.size(), 6u);
    // The first three particles belong to the first spawner and the next three to the second.
    // Equal values show that each spawner starts from the same seed instead of continuing the
    // other's sequence; only the position differs.
    for (size_t i = 0; i < 3; ++i) {
        const Particle& a = w.world.GetComponent<Particle>(made[i]);
        const Particle& b = w.world.GetComponent<Particle>(made[i + 3]);
        EXPECT_EQ(a.Lifetime, b.Lifetime);
        EXPECT_EQ(a.StartingScale, b.StartingScale);
        EXPECT_EQ(a.Velocity, b.Velocity);
        EXPECT_EQ(w.world.GetComponent<bm::LocalTransform>(made[i + 3]).Position, float3(5, 0, 0));
    }
}

TEST(ParticleBurst, AParentedBurstStartsAtTheParentsOrigin) {
    ParticleWorld w;
    const Entity muzzle = w.world.CreateEntity();
    w.world.AddComponent(muzzle, bm::LocalTransform::FromPosition(float3(9, 9, 9)));
    w.AddSpawner(Ranges(1, {1, 1}, {1, 1}, {1, 1}), {4, 4, 4}, muzzle);
    w.Frame();
    const std::vector<Entity> made = w.Particles();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(w.world.GetComponent<bm::Parent>(made[0]).Value, muzzle);
    const bm::LocalTransform& t = w.world.GetComponent<bm::LocalTransform>(made[0]);
    // The transform is relative to the parent, so neither the spawner's (4, 4, 4) nor the muzzle's
    // (9, 9, 9) appears in it. The spawner's rotation is kept.
    EXPECT_EQ(t.Position, float3(0.0f));
    EXPECT_FLOAT_EQ(glm::dot(t.Rotation, w.rotation), 1.0f);
}

TEST(ParticleFlight, MovesShrinksAndGoesAtItsLifetime) {
    const struct {
        const char* name;
        float lifetime;
        int framesAlive;
    } cases[] = {
        {"a zero lifetime goes on its first update", 0.0f, 0},
        {"0.25 s at 0.1 s frames lives three updates", 0.25f, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleWorld w;
        const Entity p = w.world.CreateEntity();
        w.world.AddComponent(p, bm::LocalTransform{});
        w.world.AddComponent(p, Particle{c.lifetime, 2.0f, float3(1, 0, 0), 0.0f});
        // With a zero lifetime the loop body does not run, so the division by the lifetime below
        // never sees zero.
        for (int frame = 0; frame < c.framesAlive; ++frame) {
            w.Frame();
            ASSERT_TRUE(w.world.Exists(p)) << "frame " << frame;
            const bm::LocalTransform& t = w.world.GetComponent<bm::LocalTransform>(p);
            // The scale follows the age before the frame's step, while the position already
            // includes the step. For 0.25 s the scales are 2.0, 1.2 and 0.4 at ages 0, 0.1 and
            // 0.2; the fourth update finds an age of 0.3 and removes the particle.
            const float age = 0.1f * float(frame);
            EXPECT_NEAR(t.Position.x, 0.1f * float(frame + 1), 1e-5f);
            EXPECT_NEAR(t.Scale, 2.0f * (1.0f - std::min(age / c.lifetime, 1.0f)), 1e-5f);
        }
        w.Frame();
        EXPECT_FALSE(w.world.Exists(p));
    }
}

}  // namespace
}  // namespace game::testing
