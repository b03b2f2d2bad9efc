// Lag compensation: rays against the world as it was a number of ticks ago, and the clamping of
// the delay a client claims.
#include "PhysicsFixture.h"

#include "engine/net/NetworkTime.h"
#include "engine/physics/PhysicsWorldHistory.h"

#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace bm::testing {
namespace {

// Records a physics world tick by tick and checks that rewound queries see bodies where they stood
// at the requested tick. The fixture's target moves one unit along x per tick, so a hit at x tells
// which tick answered. Each tick has to be moved, stepped and recorded in that order, or the
// history would hold an earlier position under the new tick number. The later tests compare full
// query results for a moving crowd and run the same recording through the server systems.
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
        // The ray ends at z = 20, short of the wall at z = 30, so only the target is in reach. Its
        // radius of 0.3 is less than the one-unit step between ticks, so a world one tick off
        // misses.
        return at.CastRay(RaycastInput{float3(x, 1, 0), float3(x, 1, 20)}, hit) && hit.Entity == target;
    }

    // Base members are built first, so AddBody can already be used in these initialisers.
    Entity target = AddBody(Capsule(0.3f, 1.8f), float3(0, 0, 10), false);
    Entity wall = AddBody(Box(float3(200, 4, 1)), float3(0, 2, 30));
    PhysicsWorldHistory history;
};

TEST_F(HistoryTest, ARewoundRayHitsTheCapsuleWhereItWasTenTicksAgo) {
    RunTicks(1, 40);
    const NetworkTick now(40);
    const CollisionWorld& then = history.GetCollisionWorldFromTick(now, 10, Collision());
    // When nothing suitable is kept, the live world passed in is itself returned. A different
    // address therefore proves that the history answered.
    EXPECT_NE(&then, &Collision());
    EXPECT_TRUE(RayHitsTargetAt(then, 30.0f));
    EXPECT_FALSE(RayHitsTargetAt(then, 40.0f));
    EXPECT_TRUE(RayHitsTargetAt(Collision(), 40.0f));
    EXPECT_FALSE(RayHitsTargetAt(Collision(), 30.0f));
    // The static world is the live one.
    RaycastHit hit;
    // This ray goes on to z = 40 and so reaches the wall, at an x the target never got to.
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
    // With 100 ticks recorded the oldest kept is 69, so the ring holds 32 and the longest rewind
    // is 31. The huge delay has to be capped before subtracting, since 100 - 0xFFFFFFFF wraps
    // round to 101. For the future tick the delay comes off first, 105 - 2 = 103, and the result
    // is then held to 100; clamping first would give 98.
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
    // Nothing has been recorded yet. The second case below has ticks but is asked for an invalid
    // one; both return the live world.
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
    // Tick 6 less 2 is tick 4, when the target stood at x = 4. The hit still names the destroyed
    // entity, so an entity from a rewound query may no longer exist.
    const CollisionWorld& then = history.GetCollisionWorldFromTick(NetworkTick(6), 2, Collision());
    RaycastHit hit;
    ASSERT_TRUE(then.CastRay(RaycastInput{float3(4, 1, 0), float3(4, 1, 20)}, hit));
    EXPECT_EQ(hit.Entity, target);
    EXPECT_FALSE(RayHitsTargetAt(Collision(), 4.0f));
}

// A rewound world answers every query as the live world answered it at that tick: a crowd of
// bodies of several shapes wanders (some leave, others arrive, a wall is moved), and at each
// tick the live answers are kept to be asked again of the history a few ticks later.
TEST_F(HistoryTest, ARewoundWorldAnswersAsTheLiveOneDidAtItsTick) {
    // Fixed seed, so the crowd wanders the same way on each run.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> across(-20.0f, 20.0f);
    std::uniform_real_distribution<float> nudge(-0.4f, 0.4f);
    struct Walker {
        Entity entity;
        float3 at;
    };
    std::vector<Walker> walkers;
    const auto addWalker = [&](int kind) {
        const float3 at(across(random), 0.0f, across(random));
        Collider::Result collider = kind == 0 ? Capsule(0.4f, 1.8f) : kind == 1 ? Sphere(0.6f) : Box(float3(0.8f, 1.6f, 0.8f));
        walkers.push_back({AddBody(std::move(collider), at, false), at});
    };
    for (int i = 0; i < 150; ++i) addWalker(i % 3);
    const Entity block = AddBody(Box(float3(4, 3, 4)), float3(0, 1.5f, 0));

    struct Answers {
        std::vector<std::vector<RaycastHit>> rays, nearest;
        std::vector<std::vector<DistanceHit>> overlaps;
        std::vector<ColliderCastHit> casts;
        // Holds one entry for each sphere cast, while casts holds only the hits. Comparing both
        // shows which query missed and not just what the others found.
        std::vector<int> castHits;
    };
    const auto ask = [&](const CollisionWorld& at, uint32_t t) {
        Answers out;
        // Seeding with the tick makes the questions repeatable: asking with the same t sends the
        // same rays, overlaps and casts to the live and the rewound world.
        std::mt19937 probe(t);
        std::uniform_real_distribution<float> spot(-22.0f, 22.0f);
        for (int q = 0; q < 24; ++q) {
            const float3 from(spot(probe), 1.0f, -25.0f), to(spot(probe), 0.5f, 25.0f);
            out.rays.emplace_back();
            at.CastRay(RaycastInput{from, to}, out.rays.back());
            out.nearest.emplace_back();
            at.CastRayNearest(RaycastInput{from, to}, Entity::Null, 0.5f, out.nearest.back());
            out.overlaps.emplace_back();
            at.OverlapSphere(float3(spot(probe), 1.0f, spot(probe)), 2.5f, out.overlaps.back());
            ClosestHitCollector closest;
            const bool hit = at.SphereCast(from, 0.3f, glm::normalize(to - from), 50.0f, closest);
            out.castHits.push_back(hit ? 1 : 0);
            if (hit) out.casts.push_back(closest.ClosestHit);
        }
        return out;
    };
    // Field by field, bit for bit (the hits' padding is not theirs to compare).
    const auto bits = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    const auto same = [&](const auto& a, const auto& b) {
        if (a.size() != b.size()) return false;
        // Compared position by position, so the order of the hits has to match too.
        for (size_t k = 0; k < a.size(); ++k) {
            if (!bits(a[k].Position, b[k].Position) || !bits(a[k].SurfaceNormal, b[k].SurfaceNormal) || a[k].Entity != b[k].Entity ||
                a[k].RigidBodyIndex != b[k].RigidBodyIndex || a[k].ColliderKey != b[k].ColliderKey)
                return false;
            // Ray and cast hits carry a Fraction, overlap hits a Distance. The branch is chosen at
            // compile time because the unused member does not exist on the other type.
            if constexpr (requires { a[k].Fraction; }) {
                if (!bits(a[k].Fraction, b[k].Fraction)) return false;
            } else {
                if (!bits(a[k].Distance, b[k].Distance)) return false;
            }
        }
        return true;
    };

    std::map<uint32_t, Answers> live;
    for (uint32_t t = 1; t <= 70; ++t) {
        for (Walker& w : walkers) {
            // The y nudge is zero, so bodies wander only across the ground and stay within 20
            // units of the centre on each axis.
            w.at = glm::clamp(w.at + float3(nudge(random), 0.0f, nudge(random)), float3(-20.0f), float3(20.0f));
            Move(w.entity, w.at);
        }
        // One body leaves and one arrives every ten ticks, so the crowd stays at 150 while its
        // members change inside the rewind window.
        if (t % 10 == 0) {
            world.DestroyEntity(walkers.front().entity);
            walkers.erase(walkers.begin());
            addWalker(int(t / 10) % 3);
        }
        // Moved before the step, so tick 40 is already recorded with the block in its new place.
        if (t == 40) Move(block, float3(6, 1.5f, -6));
        Step();
        history.Record(NetworkTick(t), physics);
        live[t] = ask(Collision(), t);
        for (const uint32_t delay : {0u, 3u, 12u}) {
            // With delay 12 the first comparison is at tick 53, which looks back to 41. The test
            // also keeps t - delay from going below zero.
            if (t <= 40 + delay) continue;  // the history's statics are the current ones: compare after the move
            SCOPED_TRACE(::testing::Message() << "tick " << t << " delay " << delay);
            // The probe seed is the rewound tick, not the current one, to repeat the questions
            // stored in live[t - delay].
            const Answers then = ask(history.GetCollisionWorldFromTick(NetworkTick(t), delay, Collision()), t - delay);
            const Answers& wanted = live[t - delay];
            for (size_t q = 0; q < wanted.rays.size(); ++q) {
                EXPECT_TRUE(same(then.rays[q], wanted.rays[q])) << "ray " << q;
                EXPECT_TRUE(same(then.nearest[q], wanted.nearest[q])) << "nearest ray " << q;
                EXPECT_TRUE(same(then.overlaps[q], wanted.overlaps[q])) << "overlap " << q;
            }
            EXPECT_EQ(then.castHits, wanted.castHits);
            EXPECT_TRUE(same(then.casts, wanted.casts));
        }
    }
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
        // Only LocalTransform is written here, unlike in the fixture, which sets LocalToWorld as
        // well.
        server.SetComponent(e, LocalTransform::FromPosition(float3(float(t), 0, 5)));
        // The build has to come before the record, which would otherwise store the previous tick's
        // bodies under the new tick number.
        build.Update();
        record.Update();
    }
    const auto& singleton = server.GetSingleton<PhysicsWorldHistorySingleton>();
    ASSERT_NE(singleton.History, nullptr);
    EXPECT_EQ(singleton.History->NewestTick().TickIndexForValidTick(), 5u);
    const CollisionWorld& current = server.GetSingleton<PhysicsWorldSingleton>().GetCollisionWorld();
    RaycastHit hit;
    // Tick 5 less 3 is tick 2, when the sphere was at x = 2. It is now at x = 5 with radius 0.5,
    // so the same ray misses in the current world.
    EXPECT_TRUE(singleton.GetCollisionWorldFromTick(NetworkTick(5), 3, current).CastRay(RaycastInput{float3(2, 0, 0), float3(2, 0, 10)}, hit));
    EXPECT_FALSE(current.CastRay(RaycastInput{float3(2, 0, 0), float3(2, 0, 10)}, hit));
}

}  // namespace
}  // namespace bm::testing
