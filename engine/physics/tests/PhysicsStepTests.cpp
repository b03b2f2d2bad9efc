// Stepping a physics world from entities: static bodies taken once, moving ones following their
// transforms, and the trigger and collision pairs each step finds.
#include "PhysicsFixture.h"

#include "engine/physics/BulletConvert.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace bm::testing {

// Moves an entity to another archetype.
struct StepTestMark {};
BM_COMPONENT(StepTestMark);

namespace {

using StepTest = PhysicsFixture;

// A trigger overlapping a plain body is listed in TriggerEvents, while a reporting collider in the
// same place is listed in CollisionEvents; the case table further down checks both against a
// sphere with the default material.
const PhysicsMaterial kTrigger = Response(CollisionResponsePolicy::RaiseTriggerEvents);
const PhysicsMaterial kReporting = Response(CollisionResponsePolicy::CollideRaiseCollisionEvents);

TEST_F(StepTest, StaticBodiesAreBuiltOnceAndMovingOnesFollowTheirTransform) {
    // Box takes full edge lengths, so a height of 1 centred at y -0.5 puts the top face at y 0.
    // The other tests place their ground the same way.
    const Entity ground = AddBody(Box(float3(10, 1, 10)), float3(0, -0.5f, 0));
    const Entity ball = AddBody(Sphere(0.5f), float3(0, 3, 0), false);
    Step();
    EXPECT_EQ(physics.NumStaticBodies(), 1);
    EXPECT_EQ(physics.NumMovingBodies(), 1);
    RaycastHit hit;
    // The ray runs down through both bodies. It reaches the ball's top at y 3.5 before the ground
    // at y 0, so the ball must be the closest hit.
    ASSERT_TRUE(Collision().CastRay(RaycastInput{float3(0, 10, 0), float3(0, -10, 0)}, hit));
    EXPECT_EQ(hit.Entity, ball);
    // Static bodies take the first indices and moving ones follow: the ground is 0 and the ball 1.
    EXPECT_EQ(hit.RigidBodyIndex, 1);

    Move(ball, float3(4, 3, 0));
    Step();
    Step();
    // Moving the ball and stepping twice more must not count as a change of the static set, so the
    // count stays at the one build of the first step.
    EXPECT_EQ(physics.StaticBuildCount(), 1);
    // The ball now covers x 3.5 to 4.5, so the ray at x 0 falls through its old place to the
    // ground. A hit on the ball here would mean the queries still use its old transform.
    ASSERT_TRUE(Collision().CastRay(RaycastInput{float3(0, 10, 0), float3(0, -10, 0)}, hit));
    EXPECT_EQ(hit.Entity, ground);
    ASSERT_TRUE(Collision().CastRay(RaycastInput{float3(4, 10, 0), float3(4, -10, 0)}, hit));
    EXPECT_EQ(hit.Entity, ball);

    // New scenery rebuilds the static set; a destroyed body leaves.
    const Entity wall = AddBody(Box(float3(1, 4, 10)), float3(-3, 2, 0));
    world.DestroyEntity(ball);
    Step();
    EXPECT_EQ(physics.StaticBuildCount(), 2);
    EXPECT_EQ(physics.NumStaticBodies(), 2);
    EXPECT_EQ(physics.NumMovingBodies(), 0);
    // The wall covers x -3.5 to -2.5 and y 0 to 4, so a level ray at y 1 has to cross it.
    ASSERT_TRUE(Collision().CastRay(RaycastInput{float3(-10, 1, 0), float3(0, 1, 0)}, hit));
    EXPECT_EQ(hit.Entity, wall);
    // The ray stops at y 0.5, above the ground's top at 0. The destroyed ball, which covered y 2.5
    // to 3.5 here, is the one thing it could have hit.
    EXPECT_FALSE(Collision().CastRay(RaycastInput{float3(4, 10, 0), float3(4, 0.5f, 0)}, hit));
}

// Moving bodies stay in query order with their indices, and each keeps its Bullet body (its
// scaled shape) while its entity keeps its collider, however others come, go or change places.
TEST_F(StepTest, MovingBodiesKeepTheirBulletBodiesWhenOthersComeAndGo) {
    std::vector<Entity> balls;
    // The scale of 1.5 makes the radius 0.6, and centres 2 apart leave a gap of 0.8, so the rays
    // cast later at one ball cannot meet its neighbour.
    for (int i = 0; i < 40; ++i) balls.push_back(AddBody(Sphere(0.4f), float3(float(i) * 2.0f, 0, 0), false, glm::quat(1, 0, 0, 0), 1.5f));
    Step();
    ASSERT_EQ(physics.NumMovingBodies(), 40);
    std::map<Entity, const ColliderShape*> shapes;
    // Shapes are remembered by entity, not by index, because the changes below shift the indices.
    // The raw pointers serve for comparing identity after the next step and are not dereferenced.
    for (const RigidBody& body : physics.Bodies()) shapes[body.Entity] = physics.ShapeOf(body.Index).get();

    world.DestroyEntity(balls[0]);
    world.AddComponent<StepTestMark>(balls[5]);  // to another archetype: later in the query
    const Entity newcomer = AddBody(Sphere(0.4f), float3(-6, 0, 0), false, glm::quat(1, 0, 0, 0), 1.5f);
    LocalTransform moved = world.GetComponent<LocalTransform>(balls[9]);
    // Lifted to y 5, the ball is probed by a ray from y 8 to 2, which would miss it if the step
    // had left it at y 0.
    moved.Position.y = 5.0f;
    world.SetComponent(balls[9], moved);
    Step();
    // One ball left and one arrived, so the count is 40 again although the members differ.
    ASSERT_EQ(physics.NumMovingBodies(), 40);
    std::vector<Entity> order;
    // The query selects colliders without PhysicsStatic, and its iteration order is the order the
    // moving bodies must have.
    world.CreateQuery(QueryDesc().WithAll<PhysicsCollider>().WithNone<PhysicsStatic>()).ForEach([&](Entity e) { order.push_back(e); });
    ASSERT_EQ(order.size(), 40u);
    for (size_t i = 0; i < order.size(); ++i) {
        // This world has no static bodies, so the moving ones start at index 0 and i serves for
        // both lists.
        const RigidBody& body = physics.Bodies()[i];
        EXPECT_EQ(body.Entity, order[i]);
        EXPECT_EQ(body.Index, int(i));
        // The newcomer had no body in the first step, so there is no earlier shape to compare it
        // with.
        if (body.Entity != newcomer) {
            EXPECT_EQ(physics.ShapeOf(body.Index).get(), shapes[body.Entity]) << "body " << i;
        }
    }
    // One ball that changed archetype, one that moved, the new one and the last one: each ray must
    // report the right entity, and its body index must lead back to that same entity.
    for (const Entity e : {balls[5], balls[9], newcomer, balls[39]}) {
        const float3 at = world.GetComponent<LocalTransform>(e).Position;
        RaycastHit hit;
        ASSERT_TRUE(Collision().CastRay(RaycastInput{at + float3(0, 3, 0), at - float3(0, 3, 0)}, hit));
        EXPECT_EQ(hit.Entity, e);
        EXPECT_EQ(physics.Bodies()[size_t(hit.RigidBodyIndex)].Entity, e);
    }
}

// The trigger box covers x -1 to 1. The character, with radius 0.5, covers 4.5 to 5.5 when it
// stands at x 5 and 0 to 1 at x 0.5, so the path goes outside, inside, still inside and outside
// again.
TEST_F(StepTest, TriggerPairsAppearWhileTheyOverlap) {
    const Entity checkpoint = AddBody(Box(float3(2.0f), {}, kTrigger), float3(0, 1, 0));
    const Entity character = AddBody(Capsule(0.5f, 2.0f), float3(5, 0, 0), false);
    AddBody(Box(float3(20, 1, 20)), float3(0, -0.5f, 0));  // ground: static against static never pairs
    const float3 path[] = {{5, 0, 0}, {0.5f, 0, 0}, {0, 0, 0}, {5, 0, 0}};
    // The second 1 matters: a pair is reported on every step it overlaps, not just on the step it
    // begins, and it is gone on the first step after the character leaves.
    const size_t expected[] = {0, 1, 1, 0};
    for (size_t step = 0; step < std::size(path); ++step) {
        SCOPED_TRACE(step);
        Move(character, path[step]);
        Step();
        ASSERT_EQ(physics.TriggerEvents().size(), expected[step]);
        // The character also stands on the ground, but both have the default material, so that
        // contact must not be reported.
        EXPECT_TRUE(physics.CollisionEvents().empty());
        if (expected[step]) {
            const TriggerEvent& e = physics.TriggerEvents()[0];
            EXPECT_EQ(e.EntityA, checkpoint);  // static bodies come first
            EXPECT_EQ(e.EntityB, character);
            EXPECT_LT(e.BodyIndexA, e.BodyIndexB);
            // The checkpoint is a single box, so there is no child to name; a compound gives
            // ColliderKey::Child values instead.
            EXPECT_TRUE(e.ColliderKeyA.IsEmpty());
        }
    }
}

// Moving leaves are only touched when a body's box leaves its leaf, and moving bodies stay in the
// moving tree while they stand still. Over a wandering crowd (some still, some jumping, some
// leaving and arriving) every moving leaf is what Bullet's own broadphase makes of the same boxes
// handed to it one by one each step, and a still body keeps its pair with a still trigger.
TEST_F(StepTest, MovingLeavesAreWhatBulletsOwnUpdateMakesOfTheSameBoxes) {
    // The fixed seed repeats the same crowd on every run, so a failing step can be reproduced.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), across(-20.0f, 20.0f);
    AddBody(Box(float3(60, 1, 60)), float3(0, -0.5f, 0));
    // The zone covers z 29.5 to 30.5 and the sitter z 30.1 to 30.9, so they overlap by 0.4. Both
    // are moving bodies that are not moved again, and they stand apart from the crowd, which is
    // placed within 20 of the origin.
    const Entity zone = AddBody(Box(float3(1.0f), {}, kTrigger), float3(30, 2, 30), false);
    const Entity sitter = AddBody(Capsule(0.4f, 1.8f), float3(30, 1.2f, 30.5f), false);
    std::vector<Entity> crowd;
    for (int i = 0; i < 40; ++i) crowd.push_back(AddBody(i % 2 ? Capsule(0.4f, 1.8f) : Sphere(0.5f), float3(across(random), 0, across(random)), false));

    // The reference: Bullet's broadphase on its own, with the same lookahead, given every box.
    btDbvtBroadphase reference;
    reference.setVelocityPrediction(btScalar(1));
    std::map<std::pair<int32_t, int32_t>, btBroadphaseProxy*> proxies;  // by entity (index, version)
    // Bullet's collision world widens every object's box by this threshold before passing it to
    // the broadphase. The reference has no collision world, so the test adds the padding itself.
    const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
    for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE(step);
        for (Entity& e : crowd) {
            // One roll decides what a member does: 3% leave and are replaced, 3% jump anywhere,
            // 64% drift by up to 0.2 along x and z, and the remaining 30% stand still.
            const float roll = unit(random);
            if (roll < 0.03f) {
                // Leaves; another arrives elsewhere.
                world.DestroyEntity(e);
                // The loop holds a reference, so the replacement takes over the slot in the crowd
                // and is the one moved in later steps.
                e = AddBody(Capsule(0.4f, 1.8f), float3(across(random), 0, across(random)), false);
            } else if (roll < 0.06f) {
                Move(e, float3(across(random), 0, across(random)));
            } else if (roll < 0.7f) {
                Move(e, world.GetComponent<LocalTransform>(e).Position + float3(unit(random) - 0.5f, 0, unit(random) - 0.5f) * 0.4f);
            }
        }
        Step();
        // Proxies met in this step move from the old map to this one; whatever is left in the old
        // map belongs to entities that are gone.
        std::map<std::pair<int32_t, int32_t>, btBroadphaseProxy*> seen;
        // Static bodies come first in Bodies(), so starting at their count visits just the moving
        // ones.
        for (int i = physics.NumStaticBodies(); i < int(physics.Bodies().size()); ++i) {
            const RigidBody& body = physics.Bodies()[size_t(i)];
            btVector3 lo, hi;
            body.Shape->Root->getAabb(physics_detail::ToBt(body.WorldFromBody), lo, hi);
            // The version is part of the key so that a new entity reusing an old index gets a
            // fresh proxy instead of inheriting the old one's leaf.
            const auto key = std::make_pair(body.Entity.Index, body.Entity.Version);
            auto found = proxies.find(key);
            btBroadphaseProxy* proxy = nullptr;
            if (found == proxies.end()) {
                // A body enters with its shape's own box, then takes the padded one in its step.
                proxy = reference.createProxy(lo, hi, 0, nullptr, 1, 1, nullptr);
            } else {
                proxy = found->second;
                proxies.erase(found);
            }
            // Bullet leaves the leaf alone while the new box still fits inside it and refits it
            // otherwise, so a box that moved a little can keep its old leaf volume. Every body is
            // handed over, still ones included, because that is the behaviour being compared. The
            // leaf is read after this call, since the call may change it.
            reference.setAabb(proxy, lo - threshold, hi + threshold, nullptr);
            seen[key] = proxy;
            const btDbvtVolume& expected = static_cast<btDbvtProxy*>(proxy)->leaf->volume;
            float3 leafLo, leafHi;
            // The comparison is exact, without a tolerance: padding and lookahead have to be
            // computed just as Bullet computes them.
            ASSERT_TRUE(physics.BroadphaseBox(i, leafLo, leafHi));
            EXPECT_EQ(leafLo, physics_detail::FromBt(expected.Mins())) << "body " << i;
            EXPECT_EQ(leafHi, physics_detail::FromBt(expected.Maxs())) << "body " << i;
        }
        for (const auto& [key, proxy] : proxies) reference.destroyProxy(proxy, nullptr);
        proxies = std::move(seen);
        // The zone is the one body here that raises events, so a count of 1 shows that the still
        // pair survives every step and that no wandering member is reported.
        ASSERT_EQ(physics.TriggerEvents().size(), 1u);
        EXPECT_EQ(physics.TriggerEvents()[0].EntityA, zone);
        EXPECT_EQ(physics.TriggerEvents()[0].EntityB, sitter);
    }
    // The broadphase does not free proxies itself, so those still alive after the last step are
    // destroyed here.
    for (const auto& [key, proxy] : proxies) reference.destroyProxy(proxy, nullptr);
}

TEST_F(StepTest, FiltersAndResponsesDecideWhichPairsAreReported) {
    // The trigger fields describe the static box even in the rows where it is not a trigger; the
    // body fields describe the moving sphere.
    struct Case {
        const char* label;
        CollisionFilter triggerFilter;
        PhysicsMaterial triggerMaterial;
        CollisionFilter bodyFilter;
        size_t triggers;
        size_t collisions;
    };
    // In the second row one side's masks accept the other but not the reverse, which shows that
    // both must agree. The third has masks 1 and 2, which share no bit, yet pairs through group 5.
    // The fourth has full masks but the shared group -5 keeps the two apart.
    const Case cases[] = {
        {"trigger meets body", {}, kTrigger, {}, 1, 0},
        {"masks keep them apart", Layer(1, 1), kTrigger, Layer(2, 0xFFFFFFFF), 0, 0},
        {"same positive group overrides masks", Layer(1, 1, 5), kTrigger, Layer(2, 2, 5), 1, 0},
        {"same negative group never", CollisionFilter{0xFFFFFFFF, 0xFFFFFFFF, -5}, kTrigger, CollisionFilter{0xFFFFFFFF, 0xFFFFFFFF, -5}, 0, 0},
        {"plain colliders report nothing", {}, {}, {}, 0, 0},
        {"a reporting collider gives a collision", {}, kReporting, {}, 0, 1},
        {"no response, no pair", {}, Response(CollisionResponsePolicy::None), {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new world and a new PhysicsWorld per row keep bodies and events of one case out of the
        // next.
        World local("Case", WorldFlags::Game | WorldFlags::Server);
        PhysicsWorld stepped;
        const Entity a = local.CreateEntity();
        local.AddComponent(a, LocalToWorld{});
        local.AddComponent<PhysicsStatic>(a);
        SetPhysicsCollider(local, a, Box(float3(2.0f), c.triggerFilter, c.triggerMaterial));
        const Entity b = local.CreateEntity();
        // The sphere covers x 0.4 to 1.4 and the box reaches x 1, so they overlap by 0.6 in every
        // row and a missing event can come only from the filter or the material.
        local.AddComponent(b, LocalTransform::FromPosition(float3(0.9f, 0, 0)));
        SetPhysicsCollider(local, b, Sphere(0.5f, c.bodyFilter));
        stepped.Step(local);
        EXPECT_EQ(stepped.TriggerEvents().size(), c.triggers);
        EXPECT_EQ(stepped.CollisionEvents().size(), c.collisions);
    }
}

TEST_F(StepTest, CollisionEventsCarryNormalAndContactPoints) {
    AddBody(Box(float3(10, 1, 10), {}, kReporting), float3(0, -0.5f, 0));
    // The ball's lowest point is at 0.45 - 0.5 = -0.05, which is 0.05 below the ground's top. This
    // gives the distance expected below, negative because the bodies overlap.
    const Entity ball = AddBody(Sphere(0.5f), float3(0, 0.45f, 0), false);
    Step();
    ASSERT_EQ(physics.CollisionEvents().size(), 1u);
    const CollisionEvent& e = physics.CollisionEvents()[0];
    EXPECT_EQ(e.EntityB, ball);
    EXPECT_NEAR(e.Normal.y, -1.0f, 0.01f) << "from B (the ball) toward A (the ground) is down";
    EXPECT_NEAR(e.Distance, -0.05f, 0.01f);
    const CollisionEventDetails details = physics.CalculateDetails(e);
    // An assertion, because an average position means nothing without at least one contact point.
    ASSERT_GE(details.NumberOfContactPoints, 1);
    EXPECT_NEAR(details.AverageContactPointPosition.y, -0.05f, 0.02f);
    EXPECT_EQ(details.EstimatedImpulse, 0.0f);
}

TEST_F(StepTest, TwoLeavesOfACompoundOverlappingOnePartnerAreTwoPairs) {
    // The children cover x -1.1 to -0.1 and 0.1 to 1.1. The body at the origin covers -0.25 to
    // 0.25, so it reaches 0.15 into each of them across the gap.
    auto compound = Collider::CreateCompound({{Box(float3(1.0f), {}, kTrigger), {glm::quat(1, 0, 0, 0), float3(-0.6f, 0, 0)}},
                                              {Box(float3(1.0f), {}, kTrigger), {glm::quat(1, 0, 0, 0), float3(0.6f, 0, 0)}}});
    const Entity zone = AddBody(compound, float3(0));
    const Entity body = AddBody(Box(float3(0.5f, 0.5f, 0.5f)), float3(0), false);
    Step();
    ASSERT_EQ(physics.TriggerEvents().size(), 2u);
    EXPECT_EQ(physics.TriggerEvents()[0].EntityA, zone);
    // Both events name the same two entities; the child key is what tells them apart, and the
    // pairs are expected in child order.
    EXPECT_EQ(physics.TriggerEvents()[0].ColliderKeyA, ColliderKey::Child(0));
    EXPECT_EQ(physics.TriggerEvents()[1].ColliderKeyA, ColliderKey::Child(1));
    EXPECT_EQ(physics.TriggerEvents()[1].EntityB, body);
}

// The pair search looks only around the bodies that raise events; Bullet's crossing of every
// body with every other is the reference. Over a crowd wandering through static and moving
// triggers and reporting bodies (some teleporting, some coming and going) both must report the
// same pairs, the same contact points and all, at every step.
TEST_F(StepTest, LookingAroundRaisingBodiesFindsWhatTheFullCrossingFinds) {
    // Both physics worlds step the same entity world, so they read identical transforms and differ
    // in how they search for pairs.
    PhysicsWorld reference(PhysicsWorld::PairSearch::AllBodies);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> across(-8.0f, 8.0f);
    std::uniform_real_distribution<float> nudge(-0.3f, 0.3f);
    AddBody(Box(float3(20, 1, 20)), float3(0, -0.5f, 0));
    AddBody(Box(float3(3.0f), {}, kTrigger), float3(-4, 1, -4));
    AddBody(Box(float3(2, 3, 2), {}, kReporting), float3(4, 1.5f, 4));
    AddBody(Collider::CreateCompound({{Box(float3(1.0f), {}, kTrigger), {glm::quat(1, 0, 0, 0), float3(-0.6f, 0, 0)}},
                                      {Box(float3(1.0f), {}, kTrigger), {glm::quat(1, 0, 0, 0), float3(0.6f, 0, 0)}}}),
            float3(3, 0.5f, -3));
    struct Mover {
        Entity entity;
        float3 at;
    };
    std::vector<Mover> movers;
    const auto addMover = [&](Collider::Result collider) {
        const float3 at(across(random), 0.0f, across(random));
        movers.push_back({AddBody(std::move(collider), at, false), at});
    };
    for (int i = 0; i < 30; ++i) addMover(Capsule(0.4f, 1.8f));
    for (int i = 0; i < 4; ++i) addMover(Sphere(0.8f, {}, kTrigger));
    for (int i = 0; i < 3; ++i) addMover(Sphere(0.5f, {}, kReporting));

    size_t triggers = 0, collisions = 0;
    for (int step = 0; step < 240; ++step) {
        SCOPED_TRACE(step);
        for (size_t i = 0; i < movers.size(); ++i) {
            Mover& m = movers[i];
            // Adding i staggers the jumps, so a mover jumps once in 53 steps and not together with
            // its neighbours: the first at step 0, the one at index 36 at step 17.
            m.at = (step + int(i)) % 53 == 0 ? float3(across(random), 0.0f, across(random)) : m.at + float3(nudge(random), 0.0f, nudge(random));
            // The limit of 9 keeps the movers over the ground, which reaches 10 from the centre.
            m.at = glm::clamp(m.at, float3(-9.0f), float3(9.0f));
            Move(m.entity, m.at);
        }
        // This happens at steps 20, 60, 100, 140, 180 and 220. The mover at the front is one of
        // the first 30 capsules each time; a trigger sphere replaces it at 20, 100 and 180, a
        // capsule at the others.
        if (step % 40 == 20) {
            world.DestroyEntity(movers.front().entity);
            movers.erase(movers.begin());
            addMover(step % 80 == 20 ? Sphere(0.8f, {}, kTrigger) : Capsule(0.4f, 1.8f));
        }
        physics.Step(world);
        reference.Step(world);
        const auto found = physics.TriggerEvents();
        const auto expected = reference.TriggerEvents();
        ASSERT_EQ(found.size(), expected.size());
        for (size_t k = 0; k < found.size(); ++k) {
            // Comparing bytes covers indices, keys and order in one check without tolerance. A
            // field added to the event must therefore be filled in the same way by both searches.
            EXPECT_EQ(std::memcmp(&found[k], &expected[k], sizeof(TriggerEvent)), 0) << "trigger pair " << k;
        }
        const auto reported = physics.CollisionEvents();
        const auto wanted = reference.CollisionEvents();
        ASSERT_EQ(reported.size(), wanted.size());
        for (size_t k = 0; k < reported.size(); ++k) {
            EXPECT_EQ(std::memcmp(&reported[k], &wanted[k], sizeof(CollisionEvent)), 0) << "collision pair " << k;
            const auto points = physics.ContactPoints(reported[k]);
            const auto wantedPoints = reference.ContactPoints(wanted[k]);
            ASSERT_EQ(points.size(), wantedPoints.size());
            EXPECT_EQ(std::memcmp(points.data(), wantedPoints.data(), points.size_bytes()), 0) << "contact points " << k;
        }
        triggers += found.size();
        collisions += reported.size();
    }
    // Two searches that found nothing would also agree, so these floors make sure the crowd really
    // produced pairs to compare.
    EXPECT_GT(triggers, 100u);
    EXPECT_GT(collisions, 20u);
}

TEST_F(StepTest, TheBuildSystemPublishesTheWorldInItsSingleton) {
    SystemRegistry registry;
    RegisterPhysicsSystems(registry);
    World server("Server", WorldFlags::Game | WorldFlags::Server);
    auto& build = server.GetOrCreateSystem<BuildPhysicsWorldSystem>();
    const Entity e = server.CreateEntity();
    server.AddComponent(e, LocalTransform::FromPosition(float3(0, 0, 3)));
    SetPhysicsCollider(server, e, Sphere(1.0f));
    build.Update();
    const auto& singleton = server.GetSingleton<PhysicsWorldSingleton>();
    // The singleton must point at the system's own physics world, not at a copy, so that readers
    // see what the last Update built.
    ASSERT_EQ(singleton.Physics, &build.Physics());
    RaycastHit hit;
    // The sphere covers z 2 to 4, so a ray along z from 0 to 10 meets it only if Update has
    // already built the body.
    EXPECT_TRUE(singleton.GetCollisionWorld().CastRay(RaycastInput{float3(0), float3(0, 0, 10)}, hit));
    EXPECT_EQ(hit.Entity, e);
}

}  // namespace
}  // namespace bm::testing
