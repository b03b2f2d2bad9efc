// Server aim assist against a small collision world: range and cone bounds, the character's own
// body on the ray, a dead candidate, a lone character, a dead character, and the rewound world.
#include "engine/ecs/Jobs.h"
#include "engine/ecs/Transforms.h"
#include "engine/ecs/World.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/NetworkStreamConnection.h"
#include "engine/net/NetworkTime.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/PhysicsSystems.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/PhysicsWorldHistory.h"
#include "game/match/AimAssistSystem.h"
#include "game/player/Health.h"
#include "game/player/AimAssist.h"
#include "game/player/OrbitCamera.h"
#include "game/player/OwningPlayer.h"
#include "game/player/ThirdPersonCharacterComponent.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace game::testing {
namespace {

using bm::Entity;
using bm::float3;

// A server world with a collision world, its history and the aim assist system.
struct AimWorld {
    struct Character {
        Entity body;
        Entity camera;
        Entity player;
    };

    AimWorld() {
        system = &world.GetOrCreateSystem<AimAssistSystem>();
        const Entity singletons = world.CreateEntity();
        world.AddComponent(singletons, bm::PhysicsWorldSingleton{&physics});
        world.AddComponent(singletons, bm::NetworkTime{});
        world.AddComponent(singletons, bm::PhysicsWorldHistorySingleton{&history});
    }

    void Place(Entity e, float3 position, glm::quat rotation = glm::quat(1, 0, 0, 0)) {
        const bm::LocalTransform t{position, rotation, 1.0f};
        if (world.HasComponent<bm::LocalTransform>(e)) world.SetComponent(e, t);
        else world.AddComponent(e, t);
        if (world.HasComponent<bm::LocalToWorld>(e)) world.SetComponent(e, bm::LocalToWorld{t.ToMatrix()});
        else world.AddComponent(e, bm::LocalToWorld{t.ToMatrix()});
    }

    // A character facing +Z with a 1.8 m capsule, and its camera 3 m behind at eye height, also
    // facing +Z until told where to look.
    Character Add(float3 feet, float health = 100.0f) {
        Character c;
        c.player = world.CreateEntity();
        c.camera = world.CreateEntity();
        OrbitCamera camera;
        camera.PlanarForward = {0, 0, 1};
        world.AddComponent(c.camera, camera);
        Place(c.camera, feet + float3(0, 1.5f, -3));
        c.body = world.CreateEntity();
        Place(c.body, feet);
        ThirdPersonCharacterComponent character;
        character.ViewEntity = c.camera;
        world.AddComponent(c.body, character);
        world.AddComponent(c.body, OwningPlayer{c.player});
        Health h;
        h.CurrentHealth = health;
        world.AddComponent(c.body, h);
        world.AddComponent(c.body, AimAssist{100.0f, 0.9f, Entity::Null, 0.01f});
        world.AddComponent<bm::GhostOwnerIsLocal>(c.body);
        const auto capsule = bm::Collider::CreateCapsule(bm::CapsuleGeometry{float3(0, 0.3f, 0), float3(0, 1.5f, 0), 0.3f});
        EXPECT_TRUE(bm::SetPhysicsCollider(world, c.body, capsule));
        return c;
    }
    void LookAt(const Character& c, float3 point) {
        const float3 from = world.GetComponent<bm::LocalToWorld>(c.camera).Position();
        Place(c.camera, from, glm::quatLookAtLH(glm::normalize(point - from), float3(0, 1, 0)));
    }

    // One server tick: bodies synced and recorded, then the aim assist.
    void Tick() {
        ++tick;
        physics.Step(world);
        history.Record(bm::NetworkTick(tick), physics);
        world.GetSingletonRW<bm::NetworkTime>().ServerTick = bm::NetworkTick(tick);
        system->Update();
    }
    Entity Locked(const Character& c) { return world.GetComponent<AimAssist>(c.body).LockedTarget; }
    void SetLocked(const Character& c, Entity target) { world.GetComponentRW<AimAssist>(c.body).LockedTarget = target; }
    float3 Planar(const Character& c) { return world.GetComponent<OrbitCamera>(c.camera).PlanarForward; }

    bm::World world{"ServerWorld", bm::WorldFlags::Game | bm::WorldFlags::Server};
    bm::PhysicsWorld physics;
    bm::PhysicsWorldHistory history;
    AimAssistSystem* system = nullptr;
    uint32_t tick = 0;
};

TEST(AimAssistSystem, LocksWithinRangeAndConeAndPullsTheYawOnePercent) {
    struct Case {
        const char* what;
        float3 target;
        bool locked;
    };
    // The camera sits at (0, 1.5, -3); the range of 100 counts from it, the cone from the body.
    const Case cases[] = {
        {"ahead", {2, 0, 10}, true},
        {"range just inside", {0, 0, 96.9f}, true},
        {"range just beyond", {0, 0, 97.2f}, false},
        {"cone just inside (dot 0.91)", {4.556f, 0, 10}, true},
        {"cone just outside (dot 0.89)", {5.123f, 0, 10}, false},
        {"behind", {0, 0, -10}, false},
    };
    for (const Case& c : cases) {
        AimWorld w;
        const auto self = w.Add({0, 0, 0});
        const auto other = w.Add(c.target);
        w.SetLocked(self, self.player);  // any earlier lock
        w.LookAt(self, c.target + float3(0, 1, 0));
        w.Tick();
        EXPECT_EQ(w.Locked(self), c.locked ? other.body : Entity::Null) << c.what;
        const float3 toward = glm::normalize(float3(c.target.x, 0, c.target.z + 3));
        const float3 expected = c.locked ? float3(0, 0, 1) + (toward - float3(0, 0, 1)) * 0.01f : float3(0, 0, 1);
        EXPECT_NEAR(w.Planar(self).x, expected.x, 1e-5f) << c.what;
        EXPECT_NEAR(w.Planar(self).z, expected.z, 1e-5f) << c.what;
    }
}

TEST(AimAssistSystem, OwnBodyOnTheRayIsPassedOverButAnyOtherBlocks) {
    AimWorld w;
    const auto self = w.Add({0, 0, 0});  // its camera behind it looks through its own capsule
    const auto target = w.Add({0, 0, 10});
    w.LookAt(self, {0, 1, 10});
    w.Tick();
    EXPECT_EQ(w.Locked(self), target.body);

    // A character standing in between hides the target, and is locked itself in its place.
    const auto between = w.Add({0, 0, 5});
    w.Tick();
    EXPECT_EQ(w.Locked(self), between.body);
    // Once the blocker is out of the cone and off the ray, the target shows again.
    w.Place(between.body, {-5, 0, 2});
    w.Tick();
    EXPECT_EQ(w.Locked(self), target.body);
}

TEST(AimAssistSystem, VisibleDeadCandidateClearsTheLockAndLoneCharacterKeepsIt) {
    AimWorld w;
    const auto self = w.Add({0, 0, 0});
    const auto dead = w.Add({0, 0, 10}, 0.0f);
    const auto outOfCone = w.Add({20, 0, 0});
    w.LookAt(self, {0, 1, 10});
    w.SetLocked(self, outOfCone.body);
    const float3 before = w.Planar(self);
    w.Tick();
    EXPECT_EQ(w.Locked(self), Entity::Null);
    EXPECT_EQ(w.Planar(self), before) << "no pull toward the dead";

    AimWorld lone;
    const auto only = lone.Add({0, 0, 0});
    lone.SetLocked(only, dead.body);
    lone.Tick();
    EXPECT_EQ(lone.Locked(only), dead.body);
}

// The first character in query order being dead stops only its own assist.
TEST(AimAssistSystem, DeadCharacterKeepsItsLockAndTheOthersAreStillServed) {
    AimWorld w;
    const auto fallen = w.Add({50, 0, 0}, 0.0f);
    const auto self = w.Add({0, 0, 0});
    const auto target = w.Add({0, 0, 10});
    w.SetLocked(fallen, target.body);
    w.LookAt(self, {0, 1, 10});
    w.Tick();
    EXPECT_EQ(w.Locked(fallen), target.body);
    EXPECT_EQ(w.Locked(self), target.body);
}

// The ray meets the world as the player saw it: the candidate's body as it was the ticks of the
// player's interpolation delay ago.
TEST(AimAssistSystem, VisibilityUsesTheRewoundWorld) {
    for (const uint32_t delay : {0u, 1u}) {
        AimWorld w;
        const auto self = w.Add({0, 0, 0});
        const auto target = w.Add({0, 0, 10});
        w.world.AddComponent(self.player, bm::CommandDataInterpolationDelay{delay});
        w.LookAt(self, {0, 1, 10});
        w.world.GetComponentRW<AimAssist>(self.body).Range = 0.0f;  // a tick to record where it stood
        w.Tick();
        w.world.GetComponentRW<AimAssist>(self.body).Range = 100.0f;
        w.Place(target.body, {3, 0, 10});  // stepped aside, still in the cone
        w.Tick();
        EXPECT_EQ(w.Locked(self), delay == 1 ? target.body : Entity::Null) << "delay " << delay;
    }
}

// A player whose stream carries no delay is rewound by the last delay a player before it in query
// order carried, this update or an earlier one.
TEST(AimAssistSystem, APlayerWithoutADelayTakesTheLastOneBeforeIt) {
    for (const uint32_t delay : {0u, 1u}) {
        AimWorld w;
        const auto before = w.Add({-60, 0, 0});
        w.world.AddComponent(before.player, bm::CommandDataInterpolationDelay{delay});
        const auto self = w.Add({0, 0, 0});
        const auto target = w.Add({0, 0, 10});
        w.LookAt(self, {0, 1, 10});
        w.world.GetComponentRW<AimAssist>(self.body).Range = 0.0f;  // a tick to record where it stood
        w.Tick();
        w.world.GetComponentRW<AimAssist>(self.body).Range = 100.0f;
        w.world.RemoveComponent<bm::CommandDataInterpolationDelay>(before.player);  // carried over from the last update
        w.Place(target.body, {3, 0, 10});
        w.Tick();
        EXPECT_EQ(w.Locked(self), delay == 1 ? target.body : Entity::Null) << "delay " << delay;
    }
}

// What a ray per candidate in query order locks for each living character of the crowd (a dead
// one keeps the lock it had); returns how many locks there were.
int ExpectLocksOfARayPerCandidate(AimWorld& w, const std::vector<AimWorld::Character>& crowd, const std::vector<Entity>& before,
                                  const uint32_t delay = 0) {
    const bm::CollisionWorld& seen =
        w.history.GetCollisionWorldFromTick(bm::NetworkTick(w.tick), delay, w.physics.GetCollisionWorld());
    const std::vector<Entity> order =
        w.world.CreateQuery(bm::QueryDesc().WithAll<ThirdPersonCharacterComponent, AimAssist, bm::LocalToWorld>()).ToEntityArray();
    int locks = 0;
    for (size_t i = 0; i < crowd.size(); ++i) {
        const AimWorld::Character& c = crowd[i];
        if (w.world.GetComponent<Health>(c.body).IsDead()) {
            EXPECT_EQ(w.Locked(c), before[i]) << "a dead character keeps its lock";
            continue;
        }
        const bm::LocalToWorld camera = w.world.GetComponent<bm::LocalToWorld>(c.camera);
        const bm::LocalToWorld self = w.world.GetComponent<bm::LocalToWorld>(c.body);
        const float3 facing = self.Rotation() * float3(0, 0, 1);
        Entity expected = Entity::Null;
        for (const Entity candidate : order) {
            if (candidate == c.body) continue;
            const float3 position = w.world.GetComponent<bm::LocalToWorld>(candidate).Position();
            const float distance = glm::distance(position, camera.Position());
            const float3 toward = position - self.Position();
            if (distance > 100.0f || toward == float3(0) || glm::dot(glm::normalize(toward), facing) < 0.9f) continue;
            std::vector<bm::RaycastHit> hits;
            seen.CastRay(bm::RaycastInput{camera.Position(), camera.Position() + camera.Forward() * (distance + 1.0f)}, hits);
            std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.Fraction < b.Fraction; });
            const auto firstOther = std::find_if(hits.begin(), hits.end(), [&](const auto& h) { return h.Entity != c.body; });
            if (firstOther == hits.end() || firstOther->Entity != candidate) continue;
            if (w.world.GetComponent<Health>(candidate).IsDead()) continue;
            expected = candidate;
            break;
        }
        EXPECT_EQ(w.Locked(c), expected);
        locks += expected.IsNull() ? 0 : 1;
    }
    return locks;
}

// The searches over nearby cells, with one camera ray per character, lock what a ray per candidate
// in query order locks, on a crowd that hides and shows characters behind each other.
TEST(AimAssistSystem, CrowdLocksMatchARayPerCandidateInQueryOrder) {
    AimWorld w;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> across(-20.0f, 20.0f);
    std::uniform_real_distribution<float> turn(-0.6f, 0.6f);
    std::vector<AimWorld::Character> crowd;
    for (int i = 0; i < 80; ++i) crowd.push_back(w.Add({across(random), 0, across(random)}, i % 9 == 4 ? 0.0f : 100.0f));
    // Everyone faces +Z; cameras look a little aside of it, so some rays run through the crowd.
    for (const auto& c : crowd) {
        const float3 feet = w.world.GetComponent<bm::LocalToWorld>(c.body).Position();
        w.LookAt(c, feet + float3(turn(random) * 10.0f, 1.0f, 10.0f));
    }
    std::vector<Entity> before;
    for (const auto& c : crowd) {
        w.SetLocked(c, c.player);
        before.push_back(c.player);
    }
    w.Tick();
    EXPECT_GE(ExpectLocksOfARayPerCandidate(w, crowd, before), 10) << "the crowd should give the search something to find";
}

// The same over a wide street with walls and pillars: characters turned every way, some farther
// than the range, cameras looking up, down and aside, over several ticks as the crowd walks.
TEST(AimAssistSystem, CrowdAmongWallsLocksMatchARayPerCandidate) {
    AimWorld w;
    std::mt19937 random(23);
    std::uniform_real_distribution<float> across(-70.0f, 70.0f), unit(0.0f, 1.0f), turn(-3.1415926f, 3.1415926f);
    for (int i = 0; i < 24; ++i) {
        const Entity wall = w.world.CreateEntity();
        w.Place(wall, {across(random), 1.0f, across(random)}, glm::angleAxis(turn(random), float3(0, 1, 0)));
        const float3 size = i % 2 == 0 ? float3(8.0f, 3.0f, 0.4f) : float3(0.6f, 4.0f, 0.6f);
        EXPECT_TRUE(bm::SetPhysicsCollider(w.world, wall, bm::Collider::CreateBox(bm::BoxGeometry{float3(0), glm::quat(1, 0, 0, 0), size})));
        w.world.AddComponent<bm::PhysicsStatic>(wall);
    }
    std::vector<AimWorld::Character> crowd;
    for (int i = 0; i < 150; ++i) crowd.push_back(w.Add({across(random), 0, across(random)}, i % 7 == 3 ? 0.0f : 100.0f));
    std::uniform_int_distribution<size_t> pick(0, 149);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<Entity> before;
        for (const auto& c : crowd) {
            const float3 feet = w.world.GetComponent<bm::LocalToWorld>(c.body).Position() + float3(turn(random), 0, turn(random));
            w.Place(c.body, feet);
        }
        for (const auto& c : crowd) {
            // Half of them aim about at someone, so rays meet characters, walls and near misses;
            // the rest face and look anywhere.
            const float3 feet = w.world.GetComponent<bm::LocalToWorld>(c.body).Position();
            const bool aiming = before.size() % 2 == 0;
            const float3 mark = w.world.GetComponent<bm::LocalToWorld>(crowd[pick(random)].body).Position() + float3(0, 1.0f, 0);
            const float heading = aiming ? std::atan2(mark.x - feet.x, mark.z - feet.z) + turn(random) * 0.05f : turn(random);
            const glm::quat facing = glm::angleAxis(heading, float3(0, 1, 0));
            w.Place(c.body, feet, facing);
            w.Place(c.camera, feet + facing * float3(0, 1.5f, -3));
            const float3 jitter(turn(random) * 0.1f, turn(random) * 0.2f, turn(random) * 0.1f);
            w.LookAt(c, aiming ? mark + jitter : feet + facing * float3(turn(random) * 2.0f, 1.0f + turn(random), 20.0f));
            before.push_back(w.Locked(c));
        }
        w.Tick();
        EXPECT_GE(ExpectLocksOfARayPerCandidate(w, crowd, before), 10);
    }
}

// Scenery near the candidate's own surface on the camera's ray: a wall in front of it hides it, one
// it stands in front of or inside does not, as a ray per candidate has it; a candidate whose body is
// static scenery itself is locked all the same.
TEST(AimAssistSystem, ScenerySeenAtTheCandidateDecidesAsTheWholeWorld) {
    struct Case {
        const char* what;
        float wallZ;  // the wall's centre; 0 for no wall
        bool staticTarget;
        bool locked;
    };
    // The target's capsule (radius 0.3) stands at z = 10, so the ray meets it at about z = 9.7.
    const Case cases[] = {
        {"no wall", 0.0f, false, true},
        {"wall well in front", 6.0f, false, false},
        {"wall touching it in front", 9.64f, false, false},
        {"wall a hair in front", 9.685f, false, false},
        {"wall inside its front", 9.78f, false, true},
        {"wall behind it", 10.6f, false, true},
        {"static target", 0.0f, true, true},
        {"static target behind a wall", 6.0f, true, false},
    };
    for (const Case& c : cases) {
        AimWorld w;
        const auto self = w.Add({0, 0, 0});
        const auto target = w.Add({0, 0, 10});
        if (c.staticTarget) w.world.AddComponent<bm::PhysicsStatic>(target.body);
        if (c.wallZ != 0.0f) {
            const Entity wall = w.world.CreateEntity();
            w.Place(wall, {0, 1.0f, c.wallZ});
            EXPECT_TRUE(bm::SetPhysicsCollider(
                w.world, wall, bm::Collider::CreateBox(bm::BoxGeometry{float3(0), glm::quat(1, 0, 0, 0), float3(4.0f, 3.0f, 0.05f)})));
            w.world.AddComponent<bm::PhysicsStatic>(wall);
        }
        w.LookAt(self, {0, 1.2f, 10});
        const std::vector<Entity> before{w.Locked(self), w.Locked(target)};
        w.Tick();
        EXPECT_EQ(w.Locked(self), c.locked ? target.body : Entity::Null) << c.what;
        ExpectLocksOfARayPerCandidate(w, {self, target}, before);
    }
}

// A town-wide crowd where most cameras look past everyone (their rays are never cast) and the rest
// aim at someone, searched in a world rewound by four ticks while everyone walked on since: the locks are what a ray per candidate in that world gives, whatever today's positions
// say, and the locks from before are cleared wherever another candidate exists.
TEST(AimAssistSystem, SparseCrowdInARewoundWorldLocksMatchARayPerCandidate) {
    for (const int workers : {1, 8}) {
        SCOPED_TRACE(workers);
        bm::Jobs::SetWorkerCount(workers);
        AimWorld w;
        std::mt19937 random(77);
        std::uniform_real_distribution<float> across(-400.0f, 400.0f), turn(-3.1415926f, 3.1415926f), step(-0.4f, 0.4f);
        std::vector<AimWorld::Character> crowd;
        for (int i = 0; i < 300; ++i) {
            crowd.push_back(w.Add({across(random), 0, across(random)}, i % 13 == 5 ? 0.0f : 100.0f));
            w.world.AddComponent(crowd.back().player, bm::CommandDataInterpolationDelay{4});
        }
        // Pairs stand a few metres apart so that some rays do find a body.
        for (size_t i = 0; i + 1 < crowd.size(); i += 6) {
            const float3 feet = w.world.GetComponent<bm::LocalToWorld>(crowd[i].body).Position();
            w.Place(crowd[i + 1].body, feet + float3(step(random) * 10.0f, 0, 12.0f + step(random) * 10.0f));
        }
        std::uniform_int_distribution<size_t> pick(0, crowd.size() - 1);
        int locks = 0;
        for (int round = 0; round < 6; ++round) {
            SCOPED_TRACE(round);
            std::vector<Entity> before;
            for (size_t i = 0; i < crowd.size(); ++i) {
                const auto& c = crowd[i];
                const float3 feet = w.world.GetComponent<bm::LocalToWorld>(c.body).Position() + float3(step(random), 0, step(random));
                // A third aim at the one beside them, or at someone anywhere, with a slight miss.
                const size_t mark = i % 6 == 0 ? i + 1 : pick(random);
                const float3 at = w.world.GetComponent<bm::LocalToWorld>(crowd[mark < crowd.size() ? mark : 0].body).Position() +
                                  float3(step(random), 1.0f, step(random));
                const bool aiming = i % 3 == 0;
                const float heading = aiming ? std::atan2(at.x - feet.x, at.z - feet.z) : turn(random);
                const glm::quat facing = glm::angleAxis(heading, float3(0, 1, 0));
                w.Place(c.body, feet, facing);
                w.Place(c.camera, feet + facing * float3(0, 1.5f, -3));
                w.LookAt(c, aiming ? at : feet + facing * float3(step(random) * 10.0f, 1.0f + step(random), 20.0f));
                w.SetLocked(c, c.player);
                before.push_back(c.player);
            }
            w.Tick();
            if (round >= 4) locks += ExpectLocksOfARayPerCandidate(w, crowd, before, 4);
        }
        EXPECT_GE(locks, 20) << "some rays should lock";
        bm::Jobs::SetWorkerCount(0);
    }
}

// On one thread and across eight workers a walking crowd locks and pulls its cameras bit for bit
// alike, over ticks whose players carry different rewind delays (and some none, which take the
// last one before them in query order), with two characters sharing one camera (the later one's
// pull stays, as in one pass).
TEST(AimAssistSystem, ACrowdOnTheWorkersEndsAsOnOneThread) {
    struct Outcome {
        std::vector<Entity> locks;
        std::vector<float3> planar;
    };
    const auto play = [](const int workers) {
        bm::Jobs::SetWorkerCount(workers);
        AimWorld w;
        std::mt19937 random(41);
        std::uniform_real_distribution<float> across(-25.0f, 25.0f), turn(-0.5f, 0.5f);
        std::vector<AimWorld::Character> crowd;
        for (int i = 0; i < 120; ++i) {
            crowd.push_back(w.Add({across(random), 0, across(random)}, i % 11 == 6 ? 0.0f : 100.0f));
            if (i % 3 != 2) w.world.AddComponent(crowd.back().player, bm::CommandDataInterpolationDelay{uint32_t(i % 4)});
        }
        w.world.GetComponentRW<ThirdPersonCharacterComponent>(crowd[70].body).ViewEntity = crowd[30].camera;
        Outcome out;
        for (int tick = 0; tick < 4; ++tick) {
            for (const auto& c : crowd) {
                const float3 feet = w.world.GetComponent<bm::LocalToWorld>(c.body).Position() + float3(turn(random), 0, turn(random));
                w.Place(c.body, feet);
                w.LookAt(c, feet + float3(turn(random) * 12.0f, 1.0f, 10.0f));
            }
            w.Tick();
            for (const auto& c : crowd) {
                out.locks.push_back(w.Locked(c));
                out.planar.push_back(w.Planar(c));
            }
        }
        bm::Jobs::SetWorkerCount(0);
        return out;
    };
    const Outcome one = play(1);
    const Outcome many = play(8);
    ASSERT_EQ(one.locks.size(), many.locks.size());
    EXPECT_EQ(one.locks, many.locks);
    EXPECT_EQ(std::memcmp(one.planar.data(), many.planar.data(), one.planar.size() * sizeof(float3)), 0);
    EXPECT_GE(std::count_if(one.locks.begin(), one.locks.end(), [](const Entity e) { return !e.IsNull() && e.Index > 0; }), 40)
        << "the crowd should lock";
}

}  // namespace
}  // namespace game::testing
