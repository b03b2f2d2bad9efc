// Stateful trigger and collision events over several physics steps of a small hand-placed world,
// and the pair order that sorting and merging rely on.
#include "engine/physics/tests/PhysicsFixture.h"
#include "game/world/StatefulCollisionEventBufferSystem.h"
#include "game/world/StatefulSimulationEventBuffers.h"
#include "game/world/StatefulTriggerEventBufferSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace game {
namespace {

using bm::Entity;
using bm::float3;
using bm::testing::Box;
using bm::testing::Response;
using bm::testing::Sphere;
using State = StatefulEventState;

// Follows pairs of touching bodies through Enter, Stay and Exit, first in a small physics world
// and then on the pair order and the merge alone. The fixture places bodies by hand, and each Step
// rebuilds the physics world and lets both event systems fill the entities' buffers. States come
// from comparing one step's pairs with those of the step before, so the number of Step calls
// between checks is part of each test. The order tests at the end matter because that comparison
// walks two sorted lists.
const bm::PhysicsMaterial kTrigger = Response(bm::CollisionResponsePolicy::RaiseTriggerEvents);
const bm::PhysicsMaterial kReporting = Response(bm::CollisionResponsePolicy::CollideRaiseCollisionEvents);

class StatefulEventsTest : public ::testing::Test {
protected:
    StatefulEventsTest()
        : build(world.GetOrCreateSystem<bm::BuildPhysicsWorldSystem>()),
          triggers(world.GetOrCreateSystem<StatefulTriggerEventBufferSystem>()),
          collisions(world.GetOrCreateSystem<StatefulCollisionEventBufferSystem>()) {}

    // Both the transform and its matrix are written by hand, because no transform system runs in
    // this fixture. The collider is taken by value and moved into the world.
    Entity AddBody(bm::Collider::Result collider, float3 position, bool isStatic) {
        const Entity e = world.CreateEntity();
        world.AddComponent(e, bm::LocalTransform::FromPosition(position));
        world.AddComponent(e, bm::LocalToWorld{bm::LocalTransform::FromPosition(position).ToMatrix()});
        EXPECT_TRUE(bm::SetPhysicsCollider(world, e, std::move(collider)));
        if (isStatic) world.AddComponent<bm::PhysicsStatic>(e);
        return e;
    }
    // Places the body without simulating any motion, so overlaps begin and end exactly at the next
    // Step.
    void Move(Entity e, float3 position) {
        world.SetComponent(e, bm::LocalTransform::FromPosition(position));
        world.SetComponent(e, bm::LocalToWorld{bm::LocalTransform::FromPosition(position).ToMatrix()});
    }
    void Step() {
        // The physics world must be rebuilt first, or the event systems would still work with the
        // positions from before the last Move.
        build.Update();
        triggers.Update();
        collisions.Update();
    }
    template <typename T>
    std::vector<T> Events(Entity e) {
        // Returns a copy, so the elements stay valid for comparison after a later Step rewrites
        // the buffer.
        const auto buffer = world.GetBuffer<T>(e);
        return {buffer.begin(), buffer.end()};
    }
    // (other entity, state) per element, in buffer order.
    std::vector<std::pair<Entity, State>> Triggers(Entity e) {
        std::vector<std::pair<Entity, State>> out;
        for (const StatefulTriggerEvent& t : Events<StatefulTriggerEvent>(e)) out.emplace_back(t.GetOtherEntity(e), t.State);
        return out;
    }

    // Declared first because members are initialised in declaration order and the references below
    // are taken from this world.
    bm::World world{"StatefulEventsWorld", bm::WorldFlags::Game | bm::WorldFlags::Server};
    bm::BuildPhysicsWorldSystem& build;
    StatefulTriggerEventBufferSystem& triggers;
    StatefulCollisionEventBufferSystem& collisions;
};

TEST_F(StatefulEventsTest, TriggerOverlapsEnterStayExitAndBeginAgain) {
    const Entity zone = AddBody(Box(float3(4.0f), {}, kTrigger), float3(0), true);
    world.AddBuffer<StatefulTriggerEvent>(zone);
    const Entity walker = AddBody(Sphere(0.5f), float3(0), false);
    world.AddBuffer<StatefulTriggerEvent>(walker);
    const Entity idle = AddBody(Sphere(0.5f), float3(50, 0, 0), false);
    world.AddBuffer<StatefulTriggerEvent>(idle);
    // The zone reaches 2 units from its centre and this sphere only 1.5, so it stays inside.
    // Having no buffer of its own must not keep it out of the zone's list.
    const Entity stayer = AddBody(Sphere(0.5f), float3(1, 0, 0), false);  // overlaps the zone throughout, no buffer

    Step();
    using V = std::vector<std::pair<Entity, State>>;
    EXPECT_EQ(Triggers(zone), (V{{walker, State::Enter}, {stayer, State::Enter}})) << "first step: everything enters";
    EXPECT_EQ(Triggers(walker), (V{{zone, State::Enter}}));
    EXPECT_TRUE(Triggers(idle).empty()) << "a buffer with no pair stays empty";
    ASSERT_EQ(Events<StatefulTriggerEvent>(walker).size(), 1u);
    const StatefulTriggerEvent seenByWalker = Events<StatefulTriggerEvent>(walker)[0];
    const StatefulTriggerEvent seenByZone = Events<StatefulTriggerEvent>(zone)[0];
    EXPECT_EQ(seenByWalker.EntityA, seenByZone.EntityA) << "both entities of a pair get the identical element";
    EXPECT_EQ(seenByWalker.EntityB, seenByZone.EntityB);

    Step();
    EXPECT_EQ(Triggers(zone), (V{{walker, State::Stay}, {stayer, State::Stay}}));

    // At x = 20 the walker is clear of both the zone and the idle sphere at x = 50.
    Move(walker, float3(20, 0, 0));
    Step();
    EXPECT_EQ(Triggers(zone), (V{{walker, State::Exit}, {stayer, State::Stay}})) << "the Exit keeps its place in pair order";
    EXPECT_EQ(Triggers(walker), (V{{zone, State::Exit}}));

    // An Exit is reported for exactly one step. The pair is then forgotten, which is why the
    // return further down is an Enter and not a Stay.
    Step();
    EXPECT_EQ(Triggers(zone), (V{{stayer, State::Stay}}));
    EXPECT_TRUE(Triggers(walker).empty()) << "after the Exit, nothing";

    Move(walker, float3(0));
    Step();
    EXPECT_EQ(Triggers(walker), (V{{zone, State::Enter}})) << "a pair that touches again begins anew";
}

TEST_F(StatefulEventsTest, ExcludedEntitiesKeepTheirBufferWhicheverSideOfThePairTheyAre) {
    // Static bodies get the lower body indices: the excluded zone is entity A of its pair, the
    // excluded ball entity B of its pair with the open zone.
    const Entity hiddenZone = AddBody(Box(float3(4.0f), {}, kTrigger), float3(0), true);
    const Entity openZone = AddBody(Box(float3(4.0f), {}, kTrigger), float3(10, 0, 0), true);
    const Entity ball = AddBody(Sphere(0.5f), float3(0), false);
    const Entity hiddenBall = AddBody(Sphere(0.5f), float3(10, 0, 0), false);
    // A recognisable element placed in the excluded buffers beforehand. If the system cleared or
    // refilled them, the size or this body index would change.
    StatefulTriggerEvent marker;
    marker.State = State::Undefined;
    marker.BodyIndexA = 12345;
    for (const Entity e : {hiddenZone, openZone, ball, hiddenBall}) world.AddBuffer<StatefulTriggerEvent>(e);
    for (const Entity e : {hiddenZone, hiddenBall}) {
        world.AddComponent<StatefulTriggerEventExclude>(e);
        world.GetBuffer<StatefulTriggerEvent>(e).Add(marker);
    }

    using V = std::vector<std::pair<Entity, State>>;
    // The second step shows that pairs with an excluded entity are still remembered between steps:
    // the partner sees a Stay, not a second Enter.
    for (const State expected : {State::Enter, State::Stay}) {
        Step();
        EXPECT_EQ(Triggers(ball), (V{{hiddenZone, expected}})) << "the partner still receives the event";
        EXPECT_EQ(Triggers(openZone), (V{{hiddenBall, expected}}));
        for (const Entity e : {hiddenZone, hiddenBall}) {
            const auto kept = Events<StatefulTriggerEvent>(e);
            ASSERT_EQ(kept.size(), 1u) << "neither cleared nor filled";
            EXPECT_EQ(kept[0].BodyIndexA, 12345);
        }
    }
}

TEST_F(StatefulEventsTest, TwoLeavesOfACompoundAreTwoPairsWithTheirOwnStates) {
    // The two unit cubes span x from -1.1 to -0.1 and from 0.1 to 1.1. The half-unit box at the
    // origin spans -0.25 to 0.25 and so overlaps both.
    auto compound = bm::Collider::CreateCompound(
        {{Box(float3(1.0f), {}, kTrigger), {glm::quat(1, 0, 0, 0), float3(-0.6f, 0, 0)}},
         {Box(float3(1.0f), {}, kTrigger), {glm::quat(1, 0, 0, 0), float3(0.6f, 0, 0)}}});
    const Entity zone = AddBody(compound, float3(0), true);
    world.AddBuffer<StatefulTriggerEvent>(zone);
    const Entity body = AddBody(Box(float3(0.5f)), float3(0), false);
    const auto keysAndStates = [&] {
        std::vector<std::pair<uint32_t, State>> out;
        // The zone is static and therefore entity A of its pairs, so its leaf is found in
        // ColliderKeyA.
        for (const StatefulTriggerEvent& t : Events<StatefulTriggerEvent>(zone)) out.emplace_back(t.ColliderKeyA, t.State);
        return out;
    };
    using V = std::vector<std::pair<uint32_t, State>>;
    Step();
    EXPECT_EQ(keysAndStates(), (V{{0u, State::Enter}, {1u, State::Enter}}));
    // The box now spans x from 0.55 to 1.05 and touches only the second cube. The states must be
    // kept per leaf: by entity alone, the pair would merely stay.
    Move(body, float3(0.8f, 0, 0));
    Step();
    EXPECT_EQ(keysAndStates(), (V{{0u, State::Exit}, {1u, State::Stay}}));
    EXPECT_EQ(Events<StatefulTriggerEvent>(zone)[1].EntityB, body);
}

TEST_F(StatefulEventsTest, CollisionsCarryDetailsForBothWhenOnlyOneSideAsks) {
    // The top of the ground is at y = 0 and the balls' lowest points are at 0.45 - 0.5 = -0.05, so
    // both start slightly sunk in. This also explains the contact height expected below.
    const Entity ground = AddBody(Box(float3(20, 1, 20), {}, kReporting), float3(0, -0.5f, 0), true);
    world.AddBuffer<StatefulCollisionEvent>(ground);
    const Entity asking = AddBody(Sphere(0.5f), float3(0, 0.45f, 0), false);
    world.AddBuffer<StatefulCollisionEvent>(asking);
    world.AddComponent(asking, StatefulCollisionEventDetails{true});
    const Entity quiet = AddBody(Sphere(0.5f), float3(5, 0.45f, 0), false);
    world.AddBuffer<StatefulCollisionEvent>(quiet);
    world.AddComponent(quiet, StatefulCollisionEventDetails{false});

    for (const State expected : {State::Enter, State::Stay}) {
        Step();
        const auto onGround = Events<StatefulCollisionEvent>(ground);
        ASSERT_EQ(onGround.size(), 2u);
        // The elements are picked by entity, not by position, so the check does not depend on
        // their order in the buffer.
        const StatefulCollisionEvent& withDetails = onGround[0].EntityB == asking ? onGround[0] : onGround[1];
        const StatefulCollisionEvent& without = onGround[0].EntityB == asking ? onGround[1] : onGround[0];
        EXPECT_EQ(withDetails.State, expected);
        EXPECT_EQ(withDetails.EntityA, ground) << "details were asked for by entity B only";
        StatefulCollisionEvent::Details details;
        ASSERT_TRUE(withDetails.TryGetDetails(details));
        EXPECT_GE(details.NumberOfContactPoints, 1);
        EXPECT_NEAR(details.AverageContactPointPosition.y, -0.05f, 0.02f);
        EXPECT_FALSE(without.TryGetDetails(details)) << "CalculateDetails false asks for nothing";

        const auto onBall = Events<StatefulCollisionEvent>(asking);
        ASSERT_EQ(onBall.size(), 1u);
        EXPECT_TRUE(onBall[0].TryGetDetails(details)) << "the reader that asked gets the same element";
        // The normal points from entity B to entity A, here from the ball down to the ground.
        // Asking from the ball returns it unchanged, and asking from the ground flips it.
        EXPECT_NEAR(onBall[0].Normal.y, -1.0f, 0.01f);
        EXPECT_EQ(onBall[0].GetNormalFrom(asking), onBall[0].Normal);
        EXPECT_EQ(onBall[0].GetNormalFrom(ground), -onBall[0].Normal);
        EXPECT_EQ(onBall[0].GetOtherEntity(asking), ground);
    }

    Move(asking, float3(0, 10, 0));
    Move(quiet, float3(5, 10, 0));
    Step();
    const auto exits = Events<StatefulCollisionEvent>(ground);
    ASSERT_EQ(exits.size(), 2u) << "a step without events after two: two Exits";
    EXPECT_EQ(exits[0].State, State::Exit);
    EXPECT_EQ(exits[1].State, State::Exit);
    // With no contacts in two steps running, the Exits are dropped and the buffers are emptied
    // rather than left with old elements.
    Step();
    EXPECT_TRUE(Events<StatefulCollisionEvent>(ground).empty());
    EXPECT_TRUE(Events<StatefulCollisionEvent>(asking).empty());
}

// Keys whose 32-bit differences overflow: a comparison by the sign of a - b would put
// 0x7FFFFFFF before 0x80000000 and 0x80000000 before 0, and 0 before 0x7FFFFFFF.
const std::vector<uint32_t> kOverflowKeys = {0x80000000u, 0x80000001u, 0xFFFFFFFFu, 0u, 1u, 0x7FFFFFFEu, 0x7FFFFFFFu};

// Makes an event with only the parts that the order tests vary. Both entities share one version,
// so they differ by index alone.
StatefulTriggerEvent Pair(int32_t a, int32_t b, uint32_t keyA, uint32_t keyB) {
    StatefulTriggerEvent e;
    e.EntityA = Entity{a, 1};
    e.EntityB = Entity{b, 1};
    e.ColliderKeyA = keyA;
    e.ColliderKeyB = keyB;
    return e;
}

TEST(StatefulEventOrderTest, PairOrderIsAStrictWeakOrderEvenWhereDifferencesOverflow) {
    std::vector<StatefulTriggerEvent> events;
    // All 49 combinations of the seven keys for one entity pair, plus two events whose entity
    // indices must outweigh their keys. The loops below go through every triple of these 51
    // events.
    for (const uint32_t keyA : kOverflowKeys)
        for (const uint32_t keyB : kOverflowKeys) events.push_back(Pair(3, 9, keyA, keyB));
    events.push_back(Pair(2, 9, 0u, 0u));
    events.push_back(Pair(3, 2, 0x7FFFFFFFu, 0x7FFFFFFFu));
    for (const auto& a : events) {
        EXPECT_EQ(a.CompareTo(a), 0);
        for (const auto& b : events) {
            // Swapping the operands must give exactly the opposite result. Subtraction breaks this
            // at the extremes: negating the difference of 0x80000000 and 0 overflows back to the
            // same negative value.
            EXPECT_EQ(a.CompareTo(b), -b.CompareTo(a));
            for (const auto& c : events) {
                if (a.CompareTo(b) < 0 && b.CompareTo(c) < 0) {
                    // Transitivity is what std::sort requires; with an order that runs in a circle
                    // its behaviour is undefined. The check is fatal, so one bad triple does not
                    // flood the output.
                    ASSERT_LT(a.CompareTo(c), 0) << a.ColliderKeyA << " " << b.ColliderKeyA << " " << c.ColliderKeyA;
                }
            }
        }
    }
    // The empty key (all bits set) orders before key 0; entity indices decide before keys.
    EXPECT_LT(Pair(3, 9, bm::ColliderKey::kEmpty, 0u).CompareTo(Pair(3, 9, 0u, 0u)), 0);
    // Entity A decides first: 2 comes before 3 although its entity B and its key are both larger.
    EXPECT_LT(Pair(2, 9, 0x7FFFFFFFu, 0u).CompareTo(Pair(3, 2, 0x80000000u, 0u)), 0);
    // With equal entity A, entity B decides, still ahead of the keys.
    EXPECT_LT(Pair(3, 2, 0u, 0u).CompareTo(Pair(3, 9, 0x80000000u, 0u)), 0);
    // Collision events share the order, details and normal aside.
    StatefulCollisionEvent x, y;
    x.ColliderKeyA = 0x7FFFFFFFu;
    y.ColliderKeyA = 0x80000000u;
    x.Normal = float3(1, 0, 0);
    // Read as signed numbers, 0x7FFFFFFF is the largest key and 0x80000000 the smallest.
    EXPECT_GT(x.CompareTo(y), 0);
    y.ColliderKeyA = 0x7FFFFFFFu;
    // The normals still differ here, yet the events compare equal, so a contact whose normal
    // changes between steps remains the same pair.
    EXPECT_EQ(x.CompareTo(y), 0);
}

TEST(StatefulEventOrderTest, MergeAcrossStepsWithOverflowingKeysGivesOnlyRealChanges) {
    using Buffers = StatefulSimulationEventBuffers<StatefulTriggerEvent>;
    // A fixed seed, so that repeated runs shuffle the same way.
    std::mt19937 random(7);
    Buffers buffers;
    buffers.AllocateBuffers();
    std::vector<StatefulTriggerEvent> out;

    for (const uint32_t key : kOverflowKeys) buffers.Current.push_back(Pair(4, 5, key, key));
    std::shuffle(buffers.Current.begin(), buffers.Current.end(), random);
    // The previous step is empty, so every pair must be an Enter. The input is shuffled and the
    // output ordered, so the sorting happens inside this call.
    Buffers::GetStatefulEvents(buffers.Previous, buffers.Current, out);
    ASSERT_EQ(out.size(), kOverflowKeys.size());
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].State, State::Enter);
        EXPECT_EQ(out[i].ColliderKeyA, kOverflowKeys[i]) << "ascending in signed key order";
    }

    // Next step: the same pairs but one, shuffled again.
    buffers.SwapBuffers();
    for (const uint32_t key : kOverflowKeys)
        if (key != 0u) buffers.Current.push_back(Pair(4, 5, key, key));
    std::shuffle(buffers.Current.begin(), buffers.Current.end(), random);
    // The same output vector is passed again without clearing it. The size expected below holds
    // only if the call replaces the old contents.
    Buffers::GetStatefulEvents(buffers.Previous, buffers.Current, out);
    // Six pairs stay and one leaves, seven in all. If the two lists were walked in inconsistent
    // orders, an unchanged pair could be missed and come out as both an Exit and an Enter, making
    // the list longer.
    ASSERT_EQ(out.size(), kOverflowKeys.size());
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].ColliderKeyA, kOverflowKeys[i]);
        EXPECT_EQ(out[i].State, kOverflowKeys[i] == 0u ? State::Exit : State::Stay) << "key " << kOverflowKeys[i];
    }
    buffers.Dispose();
}

}  // namespace
}  // namespace game
