// A crowd of bots choosing targets, finding paths, walking, fighting, dying and coming back, its
// navigation and input run on one thread and across eight workers: every tick's decisions match
// bit for bit.
#include "engine/ecs/Jobs.h"
#include "engine/ecs/Transforms.h"
#include "engine/ecs/World.h"
#include "engine/nav/NavMesh.h"
#include "game/match/NavAgentSystem.h"
#include "game/match/ServerGameSystem.h"
#include "game/match/ThirdPersonPlayerBotInputSystem.h"
#include "game/player/Health.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/world/WaypointBuffer.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <variant>
#include <vector>

namespace game::testing {
namespace {

using bm::float3;

// 64 bots for 360 ticks of a sixtieth, or six seconds. The crowd has to be big enough to fill
// several chunks, and the run long enough for deaths and returns. The test checks for both, so
// lower either with care.
constexpr int kBots = 64;
constexpr int kTicks = 360;
constexpr float kStep = 1.0f / 60.0f;

// A bot is three entities: the player with the inputs and agent data, the character with health
// and position, and the camera with the look direction. deadSince is the tick of the latest death
// and is read only while the character is dead.
struct Rig {
    bm::Entity player, character, camera;
    int deadSince = -1;
};

// Counts what happened in a run, to prove that the comparison covered it. These totals are not
// part of the trace.
struct Tally {
    int attacks = 0, dances = 0, shots = 0, paths = 0, deaths = 0, chunks = 0;
};

// Stores the float's bits, so that the later comparison is exact. Even 0.0 against -0.0 counts as
// a difference.
void Put(std::vector<uint32_t>& trace, const float value) { trace.push_back(std::bit_cast<uint32_t>(value)); }

// One run: the same scripted world each time; only the worker count differs.
std::vector<uint32_t> Play(const int workers, Tally& tally) {
    bm::Jobs::SetWorkerCount(workers);
    // Declared outside the block so that it outlives the world, which is gone before the worker
    // count is put back.
    std::vector<uint32_t> trace;
    {
        bm::World world("ServerWorld", bm::WorldFlags::Game | bm::WorldFlags::Server);
        auto& nav = world.GetOrCreateSystem<NavAgentSystem>();
        auto& input = world.GetOrCreateSystem<ThirdPersonPlayerBotInputSystem>();
        auto mesh = bm::NavMesh::LoadFile(std::string(BM_SOURCE_DIR) + "/engine/nav/tests/fixtures/plane_with_box.navmesh");
        // An empty trace is the sign that the mesh did not load, and the test asserts on it before
        // comparing anything.
        if (!std::holds_alternative<std::unique_ptr<bm::NavMesh>>(mesh)) return trace;
        nav.SetNavMesh(std::shared_ptr<const bm::NavMesh>(std::move(std::get<std::unique_ptr<bm::NavMesh>>(mesh))));

        // One generator with a fixed seed serves the positions, reloads and damage. The draws
        // depend on what the bots do, so a single different decision shifts the later ones and the
        // runs drift apart visibly.
        std::mt19937 random(11);
        std::uniform_real_distribution<float> across(-14.0f, 14.0f);
        const auto spot = [&] {
            float3 p(across(random), 0.0f, across(random));
            // Out of the block in the middle of the plane.
            if (std::abs(p.x) < 4.0f && std::abs(p.z) < 4.0f) p.x = p.x < 0.0f ? -5.0f : 5.0f;
            return p;
        };
        std::vector<Rig> rigs;
        for (int i = 0; i < kBots; ++i) {
            Rig rig;
            rig.character = world.CreateEntity();
            world.AddComponent(rig.character, ThirdPersonCharacterComponent{});
            world.AddComponent(rig.character, bm::LocalTransform::FromPosition(spot()));
            world.AddComponent(rig.character, ThirdPersonCharacterControl{});
            Health health;
            health.MaxHealth = health.CurrentHealth = 100.0f;
            world.AddComponent(rig.character, health);
            rig.camera = world.CreateEntity();
            OrbitCamera camera;
            camera.PlanarForward = {0, 0, 1};
            world.AddComponent(rig.camera, camera);

            rig.player = world.CreateEntity();
            ThirdPersonPlayer player;
            player.ControlledCharacter = rig.character;
            player.ControlledCamera = rig.camera;
            world.AddComponent(rig.player, player);
            ServerGameSystem::BotComponent identity;
            identity.IsThisBot = true;
            identity.NetworkId = ServerGameSystem::kFirstBotNetworkId + i;
            world.AddComponent(rig.player, identity);
            NavAgentDifficultyComponent difficulty;
            difficulty.normalMoveSpeed = 0.75f;
            // The remainders vary the bots, so neighbours take different branches. Bot 5 gets a
            // fire delay of 0.3 + 0.1 * 1 = 0.4, a fire distance of 1 + 0.5 * 2 = 2 and no sprint.
            difficulty.fireRateDelay = 0.3f + 0.1f * float(i % 4);
            difficulty.jumpRateDelay = 2.0f;
            difficulty.distanceToFire = 1.0f + 0.5f * float(i % 3);
            difficulty.canSprint = i % 2 == 0;
            difficulty.distanceToSprint = 8.0f;
            difficulty.sprintMoveSpeed = 0.8f;
            difficulty.aimAccuracy = 0.5f;
            difficulty.pathPointFollowAccuracy = 0.5f;
            world.AddComponent(rig.player, difficulty);
            world.AddComponent(rig.player, ThirdPersonPlayerInputs{});
            NavAgentComponent agent;
            agent.pathFindInterval = 0.5f;
            agent.danceCount = 1 + i % 2;
            agent.justSpawn = true;
            world.AddComponent(rig.player, agent);
            world.AddBuffer<WaypointBuffer>(rig.player);
            rigs.push_back(rig);
        }

        // Chunks are visited in order, so the last assignment leaves the highest index plus one,
        // which is the number of chunks.
        world.Query<const NavAgentComponent>().ForEach(
            [&tally](const NavAgentComponent&, const bm::ChunkIndexInQuery chunk) { tally.chunks = chunk.Value + 1; });

        std::uniform_int_distribution<int> percent(0, 99);
        for (int tick = 0; tick < kTicks; ++tick) {
            // Time is calculated from the tick and not summed up, so no rounding error builds up.
            // Tick 60 is at about 2.0.
            world.SetTime(bm::TimeData{1.0 + tick * double(kStep), kStep});
            // Navigation goes first, so the input system works with this tick's agent data.
            nav.Update();
            input.Update();

            // The rest of the server, scripted: move along the command, hit what is shot at, die and
            // come back a second later.
            for (Rig& rig : rigs) {
                Health& health = world.GetComponentRW<Health>(rig.character);
                // Cleared for the whole crowd in a loop of its own. Inside the next loop it would
                // wipe out hits that bots earlier in the order had just landed on later ones,
                // before the systems could see them.
                health.IsRecieveDamage = false;
            }
            for (Rig& rig : rigs) {
                const ThirdPersonPlayerInputs in = world.GetComponent<ThirdPersonPlayerInputs>(rig.player);
                NavAgentComponent& agent = world.GetComponentRW<NavAgentComponent>(rig.player);
                Health& health = world.GetComponentRW<Health>(rig.character);
                bm::LocalTransform& pose = world.GetComponentRW<bm::LocalTransform>(rig.character);
                ThirdPersonCharacterControl& control = world.GetComponentRW<ThirdPersonCharacterControl>(rig.character);
                if (health.IsDead()) {
                    // A bot that dies on tick 100 is skipped up to tick 159 and comes back on tick
                    // 160. It does not move or fight on the tick it returns.
                    if (tick - rig.deadSince < 60) continue;
                    health.CurrentHealth = 100.0f;
                    pose.Position = spot();
                    agent.justSpawn = true;
                    continue;
                }
                control.IsDancing = in.DanceHeld;
                control.IsReloading = percent(random) < 2;
                const OrbitCamera& camera = world.GetComponent<OrbitCamera>(rig.camera);
                float3 forward(camera.PlanarForward.x, 0.0f, camera.PlanarForward.z);
                // Normalizing a zero vector would give NaN, which would then spread into the
                // position, so a camera without a flat direction falls back to +z. For that
                // direction the right vector below is (1, 0, 0).
                forward = glm::dot(forward, forward) > 0.0f ? glm::normalize(forward) : float3(0, 0, 1);
                const float3 right(forward.z, 0.0f, -forward.x);
                const float speed = in.SprintHeld ? 9.0f : 6.0f;
                pose.Position += (forward * in.MoveInput.y + right * in.MoveInput.x) * speed * kStep;
                // Keeps the bots on the plane, with y at 0, whatever the commands ask for.
                pose.Position = glm::clamp(pose.Position, float3(-14.5f, 0.0f, -14.5f), float3(14.5f, 0.0f, 14.5f));

                tally.attacks += in.AttackPerformed;
                tally.dances += in.DanceHeld;
                tally.shots += in.ShootPressed.IsSet();
                // Adds one for each living bot and tick with a path, so the total counts bot
                // ticks, not separate paths. The dance count works the same way.
                tally.paths += world.GetBuffer<WaypointBuffer>(rig.player).Length() > 0;
                // A bot may have no target, or one without health. The checks come before the
                // component is fetched.
                if (!world.Exists(agent.targetEntity) || !world.HasComponent<Health>(agent.targetEntity)) continue;
                Health& victim = world.GetComponentRW<Health>(agent.targetEntity);
                if (victim.IsDead()) continue;
                const float reach = glm::distance(pose.Position, world.GetComponent<bm::LocalTransform>(agent.targetEntity).Position);
                // A hit takes 20 to 34 points, so full health lasts three to five hits. The damage
                // is drawn only when a shot lands, which ties the random sequence to the bots'
                // decisions.
                if (in.ShootPressed.IsSet() && reach < 8.0f) victim.CurrentHealth -= 20.0f + float(percent(random) % 15);
                if (in.AttackPerformed && reach < 1.0f) victim.CurrentHealth = 0.0f;
                victim.IsRecieveDamage = true;
                // Bots that were already dead were skipped above, so reaching the next line means
                // this bot struck the killing blow. Each death is counted once and its tick is not
                // overwritten by later attackers.
                if (!victim.IsDead()) continue;
                ++tally.deaths;
                for (Rig& other : rigs) {
                    if (other.character == agent.targetEntity) other.deadSince = tick;
                }
            }

            // Recorded in rig order after the scripted part, with dead bots included, so each tick
            // covers the whole crowd.
            for (const Rig& rig : rigs) {
                const ThirdPersonPlayerInputs in = world.GetComponent<ThirdPersonPlayerInputs>(rig.player);
                Put(trace, in.MoveInput.x);
                Put(trace, in.MoveInput.y);
                // Four flags in one word, one bit each. Sprint and attack together give 1 + 4 = 5.
                trace.push_back(uint32_t(in.SprintHeld) | uint32_t(in.DanceHeld) << 1 | uint32_t(in.AttackPerformed) << 2 |
                                uint32_t(in.AimPressed) << 3);
                trace.push_back(uint32_t(in.DanceIndex));
                trace.push_back(in.JumpPressed.Count);
                trace.push_back(in.ShootPressed.Count);
                const NavAgentComponent agent = world.GetComponent<NavAgentComponent>(rig.player);
                // The bare index is comparable between runs because both create their entities in
                // the same order.
                trace.push_back(agent.targetEntity.Index);
                Put(trace, agent.nextPathCalculateTime);
                Put(trace, agent.m_LastShotTime);
                Put(trace, agent.m_LastJumpTime);
                trace.push_back(uint32_t(agent.canDance) | uint32_t(agent.justSpawn) << 1 | uint32_t(agent.querySet) << 2);
                trace.push_back(uint32_t(agent.danceCount));
                const auto waypoints = world.GetBuffer<WaypointBuffer>(rig.player);
                // The length goes in ahead of the points, so paths of different length part at
                // this word and not somewhere in the words that follow.
                trace.push_back(uint32_t(waypoints.Length()));
                for (const WaypointBuffer& point : waypoints.AsSpan()) {
                    Put(trace, point.wayPoint.x);
                    Put(trace, point.wayPoint.z);
                }
                const OrbitCamera& camera = world.GetComponent<OrbitCamera>(rig.camera);
                Put(trace, camera.PitchAngle);
                Put(trace, camera.PlanarForward.x);
                Put(trace, camera.PlanarForward.z);
                Put(trace, world.GetComponent<bm::LocalTransform>(rig.character).Position.x);
            }
        }
    }
    bm::Jobs::SetWorkerCount(0);
    return trace;
}

// Plays the same script with one worker and with eight and compares the traces word by word. The
// checks after the comparison make sure that agreement means something: the crowd must have
// spanned chunks, attacked, danced, shot, followed paths and died.
TEST(BotCrowdParallel, DecisionsMatchOneThreadBitForBit) {
    Tally serialTally, parallelTally;
    const std::vector<uint32_t> serial = Play(1, serialTally);
    const std::vector<uint32_t> parallel = Play(8, parallelTally);
    ASSERT_FALSE(serial.empty()) << "the fixture mesh did not load";
    // Equal sizes let the loop below bound its index by the serial trace alone.
    ASSERT_EQ(serial.size(), parallel.size());
    size_t firstDifference = 0;
    while (firstDifference < serial.size() && serial[firstDifference] == parallel[firstDifference]) ++firstDifference;
    // Reports the first word that differs, which points to the earliest divergence. Later
    // differences are mostly its consequences.
    EXPECT_EQ(firstDifference, serial.size()) << "the runs part at word " << firstDifference;
    EXPECT_GE(serialTally.chunks, 3) << "the crowd spans chunks, so the workers share it";
    // The crowd did all a bot does, so every branch had its chance to differ.
    EXPECT_GT(serialTally.attacks, 0);
    EXPECT_GT(serialTally.dances, 0);
    EXPECT_GT(serialTally.shots, kBots);
    EXPECT_GT(serialTally.paths, kBots);
    // More than 16 deaths among 64 bots. Only the serial totals are checked, since the traces have
    // been compared already.
    EXPECT_GT(serialTally.deaths, kBots / 4);
}

}  // namespace
}  // namespace game::testing
