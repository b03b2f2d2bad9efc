// Bot navigation agents on the small committed test meshes: target choice, the path timer, paths
// round an obstacle, and what a failed search leaves in place.
#include "engine/ecs/Transforms.h"
#include "engine/ecs/World.h"
#include "engine/nav/NavGeometryFile.h"
#include "engine/nav/NavMeshBuilder.h"
#include "game/player/Health.h"
#include "game/match/NavAgentSystem.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/world/NavAgentComponent.h"
#include "game/world/NavAgentPathJob.h"
#include "game/world/ServerDataComponent.h"
#include "game/world/WaypointBuffer.h"

#include <gtest/gtest.h>

#include <random>
#include <variant>

namespace game::testing {
namespace {

using bm::Entity;
using bm::float3;

std::shared_ptr<const bm::NavMesh> FixtureMesh(const char* name) {
    auto geometry = bm::NavGeometryFile::Read(std::string(BM_SOURCE_DIR) + "/engine/nav/tests/fixtures/" + name + ".geometry.json");
    if (!std::holds_alternative<bm::NavGeometry>(geometry)) return nullptr;
    const auto blob = bm::NavMeshBuilder::Build(std::get<bm::NavGeometry>(geometry), {});
    if (!blob) return nullptr;
    auto mesh = bm::NavMesh::Create(*blob);
    if (!std::holds_alternative<std::unique_ptr<bm::NavMesh>>(mesh)) return nullptr;
    return std::shared_ptr<const bm::NavMesh>(std::move(std::get<std::unique_ptr<bm::NavMesh>>(mesh)));
}

TEST(NavAgentPathJob, ClosestNodePassesOverItselfAndKeepsTheFirstOfATie) {
    const Entity self{3, 1}, a{5, 1}, b{6, 1}, c{7, 1};
    const float3 own{0, 0, 0};
    struct Case {
        const char* what;
        std::vector<Entity> entities;
        std::vector<float3> positions;
        int expected;
    };
    const Case cases[] = {
        {"own entry nearest", {self, a, b}, {{0, 0, 0}, {5, 0, 0}, {0, 0, 4}}, 2},
        {"tie: the earlier", {a, b}, {{3, 0, 0}, {0, 3, 0}}, 0},
        {"later strictly nearer", {a, b, c}, {{3, 0, 0}, {0, 3, 0}, {0, 0, -2.9f}}, 2},
        {"own entry by index only", {Entity{3, 7}, a}, {{0, 0, 0}, {9, 0, 0}}, 1},
        {"only itself", {self}, {{1, 0, 0}}, -1},
        {"nothing", {}, {}, -1},
    };
    for (const Case& t : cases) EXPECT_EQ(FindClosestNodeIndex(own, self, t.entities, t.positions), t.expected) << t.what;
}

TEST(NavAgentPathJob, NextTimeAdvancesFromItsOldValueButNeverLagsTheClock) {
    EXPECT_FLOAT_EQ(NextPathCalculateTime(10.0f, 1.5f, 10.02f), 11.5f);  // not now + 1.5
    EXPECT_FLOAT_EQ(NextPathCalculateTime(0.0f, 1.5f, 100.0f), 100.0f);   // one path after a stall
    EXPECT_FLOAT_EQ(NextPathCalculateTime(5.0f, 0.0f, 5.01f), 5.01f);     // no interval: due every update
}

class NavAgentSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        system_ = &world_.GetOrCreateSystem<NavAgentSystem>();
        mesh_ = FixtureMesh("plane_with_box");
        ASSERT_TRUE(mesh_);
        system_->SetNavMesh(mesh_);
    }

    Entity Character(float3 position, float health = 100.0f) {
        const Entity c = world_.CreateEntity();
        world_.AddComponent(c, ThirdPersonCharacterComponent{});
        world_.AddComponent(c, bm::LocalTransform::FromPosition(position));
        Health h;
        h.MaxHealth = 100.0f;
        h.CurrentHealth = health;
        world_.AddComponent(c, h);
        return c;
    }

    // A bot's player entity driving a new character, due for a path at once.
    Entity Bot(float3 position) {
        const Entity player = world_.CreateEntity();
        ThirdPersonPlayer p;
        p.ControlledCharacter = Character(position);
        world_.AddComponent(player, p);
        NavAgentComponent agent;
        agent.pathFindInterval = 1.5f;
        agent.justSpawn = true;
        agent.canDance = true;
        world_.AddComponent(player, agent);
        world_.AddBuffer<WaypointBuffer>(player);
        return player;
    }

    void Update(double now) {
        world_.SetTime(bm::TimeData{now, 1.0f / 60.0f});
        system_->Update();
    }

    NavAgentComponent Agent(Entity bot) { return world_.GetComponent<NavAgentComponent>(bot); }
    std::vector<float3> Waypoints(Entity bot) {
        std::vector<float3> out;
        auto buffer = world_.GetBuffer<WaypointBuffer>(bot);
        for (int i = 0; i < buffer.Length(); ++i) out.push_back(buffer[i].wayPoint);
        return out;
    }
    void SetWaypoints(Entity bot, std::initializer_list<float3> points) {
        auto buffer = world_.GetBuffer<WaypointBuffer>(bot);
        buffer.Clear();
        for (const float3& p : points) buffer.Add(WaypointBuffer{p});
    }

    bm::World world_{"ServerWorld", bm::WorldFlags::Game | bm::WorldFlags::Server};
    NavAgentSystem* system_ = nullptr;
    std::shared_ptr<const bm::NavMesh> mesh_;
};

// The fixture's block spans -3..3 in x and z; the bot and its target face each other across it.
TEST_F(NavAgentSystemTest, StraightPathGoesRoundTheObstacle) {
    const Entity bot = Bot({-10, 0, 0.5f});
    const Entity target = Character({10, 0, -0.5f});
    Update(1.0);

    const NavAgentComponent agent = Agent(bot);
    EXPECT_EQ(agent.targetEntity, target);
    EXPECT_EQ(agent.targetPosition, float3(10, 0, -0.5f));
    EXPECT_TRUE(agent.querySet);
    EXPECT_FALSE(agent.justSpawn);
    EXPECT_FALSE(agent.canDance);
    EXPECT_FLOAT_EQ(agent.nextPathCalculateTime, 1.5f);  // one interval from its old value 0
    const std::vector<float3> path = Waypoints(bot);
    ASSERT_GE(path.size(), 4u) << "start, two corners of the block, end";
    EXPECT_NEAR(path.front().x, -10.0f, 0.01f);
    EXPECT_NEAR(path.back().x, 10.0f, 0.01f);
    // No leg cuts through the block (grown by nothing: the mesh keeps the agent radius off it).
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        for (int s = 0; s <= 100; ++s) {
            const float3 p = glm::mix(path[i], path[i + 1], float(s) / 100.0f);
            EXPECT_FALSE(std::abs(p.x) < 3.0f && std::abs(p.z) < 3.0f) << "leg " << i << " enters the block at " << p.x << ", " << p.z;
        }
    }
}

TEST_F(NavAgentSystemTest, ALoneBotHasNoTargetAndIsTriedAgainEveryUpdate) {
    const Entity bot = Bot({-10, 0, 0});
    SetWaypoints(bot, {{1, 2, 3}});
    for (int i = 1; i <= 3; ++i) {
        Update(double(i));
        EXPECT_TRUE(Agent(bot).targetEntity.IsNull());
        EXPECT_FLOAT_EQ(Agent(bot).nextPathCalculateTime, 0.0f) << "the time does not advance without a candidate";
        EXPECT_EQ(Waypoints(bot), std::vector<float3>{float3(1, 2, 3)});
    }
    // A dead character is no candidate either; a living one is taken at the very next update.
    Character({10, 0, 0}, 0.0f);
    Update(4.0);
    EXPECT_TRUE(Agent(bot).targetEntity.IsNull());
    const Entity living = Character({10, 0, 5});
    Update(4.02);
    EXPECT_EQ(Agent(bot).targetEntity, living);
    EXPECT_FLOAT_EQ(Agent(bot).nextPathCalculateTime, 4.02f) << "behind the clock: caught up in one step";
}

TEST_F(NavAgentSystemTest, TargetOffTheMeshTakesTheTargetButKeepsTheWaypoints) {
    const Entity bot = Bot({-10, 0, 0});
    const Entity flying = Character({10, 5, 0});  // more than 2 m above the ground
    SetWaypoints(bot, {{1, 2, 3}, {4, 5, 6}});
    Update(1.0);
    EXPECT_EQ(Agent(bot).targetEntity, flying);
    EXPECT_EQ(Agent(bot).targetPosition, float3(10, 5, 0));
    EXPECT_FLOAT_EQ(Agent(bot).nextPathCalculateTime, 1.5f);
    EXPECT_EQ(Waypoints(bot), (std::vector<float3>{{1, 2, 3}, {4, 5, 6}}));
}

TEST_F(NavAgentSystemTest, PathTimerRunsFromItsOldValueAndADeadTargetIsReplaced) {
    const Entity bot = Bot({-10, 0, 8});
    const Entity near = Character({-4, 0, 8});
    const Entity far = Character({10, 0, 8});
    Update(0.5);
    EXPECT_EQ(Agent(bot).targetEntity, near);
    EXPECT_FLOAT_EQ(Agent(bot).nextPathCalculateTime, 1.5f);
    world_.GetComponentRW<Health>(near).CurrentHealth = 0.0f;
    Update(1.5);  // not past the time yet
    EXPECT_EQ(Agent(bot).targetEntity, near);
    Update(1.52);
    EXPECT_EQ(Agent(bot).targetEntity, far);
    EXPECT_FLOAT_EQ(Agent(bot).nextPathCalculateTime, 3.0f);
}

TEST_F(NavAgentSystemTest, EveryCornerTheQueryReturnsIsAWaypointOneAtTheOriginToo) {
    // Ground a cell below zero, so the mesh surface lies at exactly y = 0.
    bm::NavGeometry ground;
    ground.vertices = {{-10, -0.1f, -10}, {-10, -0.1f, 10}, {10, -0.1f, 10}, {10, -0.1f, -10}};
    ground.triangles = {{0, 1, 2}, {0, 2, 3}};
    ground.walkable = {1, 1};
    const auto blob = bm::NavMeshBuilder::Build(ground, {});
    ASSERT_TRUE(blob);
    auto mesh = bm::NavMesh::Create(*blob);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<bm::NavMesh>>(mesh));
    system_->SetNavMesh(std::shared_ptr<const bm::NavMesh>(std::move(std::get<std::unique_ptr<bm::NavMesh>>(mesh))));
    const Entity bot = Bot({-8, 0, 0});
    Character({0, 0, 0});
    Update(1.0);
    const std::vector<float3> path = Waypoints(bot);
    ASSERT_EQ(path.size(), 2u) << "a straight line: start and end";
    EXPECT_EQ(path.back(), float3(0, 0, 0));
}

TEST_F(NavAgentSystemTest, QueriesAreKeptForTheMostAgentsAtOnceNotOnePerBotEver) {
    for (int round = 0; round < 4; ++round) {
        std::vector<Entity> bots;
        for (int i = 0; i < 3; ++i) bots.push_back(Bot({-10.0f + float(i), 0, 8}));
        Update(1.0 + round);
        for (const Entity bot : bots) {
            EXPECT_TRUE(Agent(bot).querySet);
            EXPECT_FALSE(Waypoints(bot).empty());
            world_.DestroyEntity(world_.GetComponent<ThirdPersonPlayer>(bot).ControlledCharacter);
            world_.DestroyEntity(bot);
        }
        EXPECT_EQ(system_->QueryCount(), 3u);
    }
}

TEST_F(NavAgentSystemTest, WithoutAMeshBotsStillChooseTargets) {
    system_->SetNavMesh(nullptr);
    const Entity bot = Bot({-10, 0, 0});
    const Entity target = Character({10, 0, 0});
    Update(1.0);
    EXPECT_EQ(Agent(bot).targetEntity, target);
    EXPECT_TRUE(Waypoints(bot).empty());
    EXPECT_EQ(system_->QueryCount(), 0u);
}

// Whether few bots are due (the candidates scanned) or many (a grid searched), each takes the
// nearest other living character, in a crowd with ties on purpose: pairs at the same distance
// go to the first in the candidates' order, as the plain scan over them gives.
TEST_F(NavAgentSystemTest, FewOrManyDueEachTakesTheNearestOtherLivingCharacter) {
    system_->SetNavMesh(nullptr);
    std::mt19937 random(11);
    // Spots on a coarse lattice, so that equal distances are common.
    std::uniform_int_distribution<int> lattice(-5, 5);
    const auto spread = [&lattice](std::mt19937& r) { return 4.0f * float(lattice(r)); };
    std::vector<Entity> bots;
    for (int i = 0; i < 48; ++i) bots.push_back(Bot({spread(random), 0, spread(random)}));
    for (int i = 0; i < 40; ++i) Character({spread(random), 0, spread(random)}, i % 5 == 0 ? 0.0f : 100.0f);
    // Every candidate in the order the system reads them.
    const auto nearest = [&](const Entity bot) {
        const Entity own = world_.GetComponent<ThirdPersonPlayer>(bot).ControlledCharacter;
        const float3 from = world_.GetComponent<bm::LocalTransform>(own).Position;
        Entity best;
        float bestDistance = 0.0f;
        world_.Query<const ThirdPersonCharacterComponent, const bm::LocalTransform, const Health>().ForEach(
            [&](const Entity e, const ThirdPersonCharacterComponent&, const bm::LocalTransform& t, const Health& h) {
                if (h.IsDead() || e == own) return;
                const float d = glm::distance(from, t.Position);
                if (best.IsNull() || d < bestDistance) {
                    best = e;
                    bestDistance = d;
                }
            });
        return best;
    };
    Update(1.0);  // all 48 due at once
    for (const Entity bot : bots) EXPECT_EQ(Agent(bot).targetEntity, nearest(bot));
    // A dozen due again, the rest not yet; the bots' characters have moved meanwhile.
    for (int i = 0; i < 40; ++i) {
        const Entity own = world_.GetComponent<ThirdPersonPlayer>(bots[size_t(i)]).ControlledCharacter;
        world_.SetComponent(own, bm::LocalTransform::FromPosition({spread(random), 0, spread(random)}));
    }
    for (size_t i = 0; i < bots.size(); ++i)
        world_.GetComponentRW<NavAgentComponent>(bots[i]).nextPathCalculateTime = i % 4 == 0 ? 1.5f : 10.0f;
    Update(2.0);
    for (size_t i = 0; i < bots.size(); i += 4) EXPECT_EQ(Agent(bots[i]).targetEntity, nearest(bots[i]));
}

// A server that loaded a map scene finds the mesh baked beside it; a name that is no map reaches
// no file.
TEST(NavAgentSystemMapMesh, LoadsTheMeshOfTheLoadedMapOnly) {
    for (const auto& [name, loads] : {std::pair{"BeachMap", true}, std::pair{"../../BeachMap", false}}) {
        bm::World world("ServerWorld", bm::WorldFlags::Game | bm::WorldFlags::Server);
        auto& system = world.GetOrCreateSystem<NavAgentSystem>();
        world.AddComponent(world.CreateEntity(), ServerDataComponent{bm::FixedString128Bytes(name)});
        const Entity player = world.CreateEntity();
        world.AddComponent(player, NavAgentComponent{});
        world.AddComponent(player, ThirdPersonPlayer{});
        const Entity character = world.CreateEntity();
        world.AddComponent(character, ThirdPersonCharacterComponent{});
        world.AddComponent(character, bm::LocalTransform::FromPosition({0, 0, 0}));
        world.SetTime(bm::TimeData{1.0, 1.0f / 60.0f});
        system.Update();
        EXPECT_EQ(system.NavMeshInUse() != nullptr, loads) << name;
        if (loads) {
            EXPECT_GT(system.NavMeshInUse()->PolygonCount(), 100) << name;
        }
    }
}

}  // namespace
}  // namespace game::testing
