// Lag compensation: rays against the world as it was a number of ticks ago, and the clamping of
// the delay a client claims.
#include "PhysicsFixture.h"

#include "engine/net/NetworkTime.h"
#include "engine/physics/PhysicsWorldHistory.h"

namespace bm::testing {
namespace {

class HistoryTest : public PhysicsFixture {
protected:
    // One tick: the target stands at x = tick index, then the world is stepped and recorded.
    void RunTicks(uint32_t first, uint32_t last) {
        for (uint32_t t = first; t <= last; ++t) {
            Move(target, float3(float(t), 0, 10));
            Step();
            history.Record(NetworkTick(t), physics);
        }
    }
    bool RayHitsTargetAt(const CollisionWorld& at, float x) const {
        RaycastHit hit;
        return at.CastRay(RaycastInput{float3(x, 1, 0), float3(x, 1, 20)}, hit) && hit.Entity == target;
    }

    Entity target = AddBody(Capsule(0.3f, 1.8f), float3(0, 0, 10), false);
    Entity wall = AddBody(Box(float3(200, 4, 1)), float3(0, 2, 30));
    PhysicsWorldHistory history;
};

TEST_F(HistoryTest, ARewoundRayHitsTheCapsuleWhereItWasTenTicksAgo) {
    RunTicks(1, 40);
    const NetworkTick now(40);
    const CollisionWorld& then = history.GetCollisionWorldFromTick(now, 10, Collision());
    EXPECT_NE(&then, &Collision());
    EXPECT_TRUE(RayHitsTargetAt(then, 30.0f));
    EXPECT_FALSE(RayHitsTargetAt(then, 40.0f));
    EXPECT_TRUE(RayHitsTargetAt(Collision(), 40.0f));
    EXPECT_FALSE(RayHitsTargetAt(Collision(), 30.0f));
    // The static world is the live one.
    RaycastHit hit;
    ASSERT_TRUE(then.CastRay(RaycastInput{float3(60, 1, 0), float3(60, 1, 40)}, hit));
    EXPECT_EQ(hit.Entity, wall);
}

TEST_F(HistoryTest, TheClaimedDelayStaysInsideTheRing) {
    RunTicks(1, 100);
    const NetworkTick now(100);
    struct Case {
        const char* label;
        NetworkTick tick;
        uint32_t delay;
        uint32_t seen;
    };
    const Case cases[] = {
        {"no delay", now, 0, 100},
        {"ten ticks", now, 10, 90},
        {"one less than the ring", now, PhysicsWorldHistory::Capacity - 1, 69},
        {"the ring's length lands on the oldest kept tick", now, PhysicsWorldHistory::Capacity, 69},
        {"a huge claim is capped", now, 0xFFFFFFFFu, 69},
        {"a tick from the future is taken as the newest", NetworkTick(105), 2, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const NetworkTick seen = history.ResolveTick(c.tick, c.delay);
        ASSERT_TRUE(seen.IsValid());
        EXPECT_EQ(seen.TickIndexForValidTick(), c.seen);
        EXPECT_TRUE(RayHitsTargetAt(history.GetCollisionWorldFromTick(c.tick, c.delay, Collision()), float(c.seen)));
    }
    EXPECT_EQ(history.OldestTick().TickIndexForValidTick(), 69u);
}

TEST_F(HistoryTest, WithoutAKeptTickTheCurrentWorldAnswers) {
    EXPECT_EQ(&history.GetCollisionWorldFromTick(NetworkTick(5), 3, Collision()), &Collision());
    RunTicks(1, 3);
    EXPECT_EQ(&history.GetCollisionWorldFromTick(NetworkTick::Invalid(), 1, Collision()), &Collision());
    // Only three ticks kept: a longer rewind stops at the oldest of them.
    EXPECT_EQ(history.ResolveTick(NetworkTick(3), 20).TickIndexForValidTick(), 1u);
}

TEST_F(HistoryTest, ABodyDestroyedSinceStaysInTheHistory) {
    RunTicks(1, 5);
    world.DestroyEntity(target);
    Step();
    history.Record(NetworkTick(6), physics);
    const CollisionWorld& then = history.GetCollisionWorldFromTick(NetworkTick(6), 2, Collision());
    RaycastHit hit;
    ASSERT_TRUE(then.CastRay(RaycastInput{float3(4, 1, 0), float3(4, 1, 20)}, hit));
    EXPECT_EQ(hit.Entity, target);
    EXPECT_FALSE(RayHitsTargetAt(Collision(), 4.0f));
}

TEST(HistorySystemTest, ServerWorldsRecordEachTick) {
    World server("Server", WorldFlags::Game | WorldFlags::Server);
    auto& build = server.GetOrCreateSystem<BuildPhysicsWorldSystem>();
    auto& record = server.GetOrCreateSystem<PhysicsWorldHistorySystem>();
    const Entity time = server.CreateEntity();
    server.AddComponent(time, NetworkTime{});
    const Entity e = server.CreateEntity();
    server.AddComponent(e, LocalTransform::FromPosition(float3(0)));
    SetPhysicsCollider(server, e, Sphere(0.5f));
    for (uint32_t t = 1; t <= 5; ++t) {
        NetworkTime now;
        now.ServerTick = NetworkTick(t);
        server.SetComponent(time, now);
        server.SetComponent(e, LocalTransform::FromPosition(float3(float(t), 0, 5)));
        build.Update();
        record.Update();
    }
    const auto& singleton = server.GetSingleton<PhysicsWorldHistorySingleton>();
    ASSERT_NE(singleton.History, nullptr);
    EXPECT_EQ(singleton.History->NewestTick().TickIndexForValidTick(), 5u);
    const CollisionWorld& current = server.GetSingleton<PhysicsWorldSingleton>().GetCollisionWorld();
    RaycastHit hit;
    EXPECT_TRUE(singleton.GetCollisionWorldFromTick(NetworkTick(5), 3, current).CastRay(RaycastInput{float3(2, 0, 0), float3(2, 0, 10)}, hit));
    EXPECT_FALSE(current.CastRay(RaycastInput{float3(2, 0, 0), float3(2, 0, 10)}, hit));
}

}  // namespace
}  // namespace bm::testing
