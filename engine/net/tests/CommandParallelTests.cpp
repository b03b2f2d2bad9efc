// The command steps that run as parallel jobs (storing each connection's packets, handing out
// each tick's input, the unique-input-tick compare) give on eight workers exactly what one thread
// gives, and what the ring operations give entity by entity.
#include "engine/ecs/Jobs.h"
#include "engine/ecs/World.h"
#include "engine/net/CommandCompareSystem.h"
#include "engine/net/InputBufferComponent.h"
#include "engine/net/tests/LoopbackFixture.h"
#include "engine/net/NetworkTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <bit>
#include <random>
#include <vector>

namespace bm {
namespace {

using testing_net::TestInput;
using testing_net::TestInputEvents;
using testing_net::ClampMove;

// Splits the targets over two archetypes, so chunks of both kinds are in one query.
struct SecondKind {};
BM_COMPONENT(SecondKind);

constexpr int kEntities = 700;
constexpr uint32_t kBase = 5000;

// Entities with rings filled out of order, with gaps, some empty (driven through the component);
// the same for every call.
std::vector<Entity> Populate(World& world) {
    std::mt19937 random(23);
    std::vector<Entity> entities;
    for (int e = 0; e < kEntities; ++e) {
        const Entity entity = world.CreateEntity();
        TestInput own;
        own.index = -e;
        own.move = static_cast<float>(random() % 5) - 2.0f;
        world.AddComponent(entity, own);
        world.AddBuffer<InputBufferData<TestInput>>(entity);
        if (e % 3 == 0) world.AddComponent<SecondKind>(entity);
        entities.push_back(entity);
        if (e % 7 == 0) continue;
        auto ring = InputRing<TestInput>(world.GetBuffer<InputBufferData<TestInput>>(entity));
        const int commands = static_cast<int>(random() % 80);
        for (int k = 0; k < commands; ++k) {
            TestInput in;
            in.index = e * 1000 + k;
            in.move = static_cast<float>(random() % 7) - 3.0f;
            in.jump.Count = static_cast<uint32_t>(k / 3 + random() % 2);
            in.crouch = random() % 2 == 0;
            AddCommandData<TestInput>(ring, NetworkTick(kBase + static_cast<uint32_t>(random() % 90)), in);
        }
    }
    return entities;
}

void Put(std::vector<uint32_t>& trace, const TestInput& in) {
    trace.push_back(std::bit_cast<uint32_t>(in.move));
    trace.push_back(in.jump.Count);
    trace.push_back(in.crouch ? 1u : 0u);
    trace.push_back(static_cast<uint32_t>(in.index));
}

std::vector<uint32_t> Ticks() {
    std::vector<uint32_t> ticks;
    for (uint32_t t = kBase - 3; t < kBase + 60; ++t) ticks.push_back(t);
    for (uint32_t t = kBase + 40; t < kBase + 70; ++t) ticks.push_back(t);
    for (uint32_t t = kBase + 85; t < kBase + 100; ++t) ticks.push_back(t);
    return ticks;
}

// Every entity's input after each of a run of ticks.
std::vector<uint32_t> ApplyRun(const int workers) {
    Jobs::SetWorkerCount(workers);
    World world("ServerWorld", WorldFlags::Game | WorldFlags::Server);
    const std::vector<Entity> entities = Populate(world);
    EntityQuery targets = world.Query<TestInput, InputBufferData<TestInput>>();
    InputSlotHints hints;
    std::vector<uint32_t> trace;
    // Mostly tick after tick, as a server runs, with a step back and a jump, as a client's rollback
    // and a stall make.
    for (const uint32_t t : Ticks()) {
        ApplyInputsForTick<TestInputEvents, TestInput>(targets, NetworkTick(t), hints, ClampMove{});
        for (const Entity e : entities) Put(trace, world.GetComponent<TestInput>(e));
    }
    return trace;
}

TEST(CommandParallelTest, HandingOutInputsIsTheSameOnEightWorkersAndMatchesTheRingLookup) {
    const std::vector<uint32_t> one = ApplyRun(1);
    const std::vector<uint32_t> eight = ApplyRun(8);
    Jobs::SetWorkerCount(0);
    ASSERT_EQ(one.size(), eight.size());
    EXPECT_TRUE(one == eight);

    // Entity by entity: the tick's input when the ring has one, else what the entity held; then clamped.
    World world("ServerWorld", WorldFlags::Game | WorldFlags::Server);
    const std::vector<Entity> entities = Populate(world);
    std::vector<TestInput> held;
    for (const Entity e : entities) held.push_back(world.GetComponent<TestInput>(e));
    std::vector<uint32_t> expected;
    for (const uint32_t t : Ticks()) {
        for (size_t i = 0; i < entities.size(); ++i) {
            const auto ring = world.GetBuffer<InputBufferData<TestInput>>(entities[i]).AsSpan();
            TestInput in = held[i];
            GetInputForTick<TestInputEvents, TestInput>(std::span<const InputBufferData<TestInput>>(ring), NetworkTick(t), in);
            ClampMove{}(in);
            held[i] = in;
            Put(expected, in);
        }
    }
    EXPECT_TRUE(one == expected);
    // Not a vacuous run: ticks were handed out, presses among them, and some axes clamped.
    int presses = 0;
    for (size_t k = 1; k < expected.size(); k += 4) presses += expected[k] != 0 ? 1 : 0;
    EXPECT_GT(presses, 100);
}

// The unique ticks the compare system finds over every buffer.
std::vector<uint32_t> CompareRun(const int workers) {
    Jobs::SetWorkerCount(workers);
    World world("ServerWorld", WorldFlags::Game | WorldFlags::Server);
    Populate(world);
    UniqueInputTicks ticks;
    world.AddComponent(world.CreateEntity(), UniqueInputTickMap{&ticks});
    world.GetOrCreateSystem<CommandCompareSystem<TestInput>>().Update();
    std::vector<uint32_t> found;
    for (uint32_t t = kBase - 5; t < kBase + 100; ++t)
        if (ticks.Contains(NetworkTick(t))) found.push_back(t);
    EXPECT_EQ(found.size(), ticks.Count());
    return found;
}

TEST(CommandParallelTest, UniqueTicksAreTheSameOnEightWorkersAndMatchTheBufferByBufferCompare) {
    const std::vector<uint32_t> one = CompareRun(1);
    const std::vector<uint32_t> eight = CompareRun(8);
    Jobs::SetWorkerCount(0);
    EXPECT_EQ(one, eight);

    World world("ServerWorld", WorldFlags::Game | WorldFlags::Server);
    UniqueInputTicks reference;
    for (const Entity e : Populate(world)) {
        const auto ring = world.GetBuffer<InputBufferData<TestInput>>(e).AsSpan();
        CommandCompareSystem<TestInput>::AddUniqueTicks(std::span<const InputBufferData<TestInput>>(ring), reference);
    }
    EXPECT_EQ(one.size(), reference.Count());
    for (const uint32_t t : one) EXPECT_TRUE(reference.Contains(NetworkTick(t))) << t;
    EXPECT_GT(one.size(), 50u);
}

// Copies every ring a connection's packets are about to land in and stores those packets into the
// copies one by one, as the receive did on one thread; the check after the receive compares.
struct ShadowStore {
    std::map<Entity, std::vector<InputBufferData<TestInput>>> rings;
    int updates = 0, busyUpdates = 0, compared = 0, mismatches = 0;
};
// The server world's handle to the test's store.
struct ShadowStoreRef {
    ShadowStore* Value = nullptr;
};
BM_COMPONENT(ShadowStoreRef, BM_FIELD(Value, ::bm::DontReplicate()));

ShadowStore* ShadowOf(World& world) {
    ShadowStoreRef ref;
    return world.TryGetSingleton(ref) ? ref.Value : nullptr;
}

class ShadowStoreSystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<CommandReceiveSystemGroup>().UpdateBefore<testing_net::TestReceiveSystem>().RunsIn(WorldFlags::Server);
    }
    void OnUpdate() override {
        World& world = GetWorld();
        ShadowStore* shadow = ShadowOf(world);
        if (shadow == nullptr || !world.HasSingleton<NetworkStreamDriver>()) return;
        const NetworkTick tick = world.GetSingleton<NetworkTime>().ServerTick;
        if (!tick.IsValid()) return;
        shadow->rings.clear();
        int arrivals = 0;
        world.GetSingleton<NetworkStreamDriver>().Stream->ForEachConnected([&](NetworkStream::Connection& c) {
            if (c.commandPackets.empty()) return;
            ++arrivals;
            const Entity target = world.GetComponent<CommandTarget>(c.entity).targetEntity;
            if (target.IsNull() || !world.Exists(target) || !world.HasBuffer<InputBufferData<TestInput>>(target)) return;
            // A target that two connections fill takes the second's packets after the first's.
            const auto [at, first] = shadow->rings.try_emplace(target);
            auto& copy = at->second;
            if (first) {
                auto real = world.GetBuffer<InputBufferData<TestInput>>(target).AsSpan();
                copy.assign(real.begin(), real.end());
                copy.resize(InputBufferCapacity);
            }
            for (const auto& packet : c.commandPackets) {
                CommandStreamHeader header;
                std::array<TickedCommand<TestInput>, CommandStreamHeader::MaxCommands> commands;
                const int count = ReadCommandStream<TestInput, testing_net::TestInputCodec>(packet, header, commands);
                for (int i = 0; i < count; ++i) {
                    const int32_t ahead = commands[i].tick.TicksSince(tick);
                    if (ahead < 0 || ahead > static_cast<int32_t>(InputBufferCapacity)) continue;
                    AddCommandData<TestInput>(copy, commands[i].tick, commands[i].input);
                }
            }
        });
        ++shadow->updates;
        if (arrivals >= 16) ++shadow->busyUpdates;
    }
};

class ShadowCheckSystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<CommandReceiveSystemGroup>().UpdateAfter<testing_net::TestReceiveSystem>().RunsIn(WorldFlags::Server);
    }
    void OnUpdate() override {
        World& world = GetWorld();
        ShadowStore* shadow = ShadowOf(world);
        if (shadow == nullptr) return;
        for (const auto& [target, copy] : shadow->rings) {
            const auto real = world.GetBuffer<InputBufferData<TestInput>>(target).AsSpan();
            ++shadow->compared;
            bool same = real.size() == copy.size();
            for (size_t i = 0; same && i < real.size(); ++i)
                same = real[i].Tick == copy[i].Tick && real[i].InternalInput == copy[i].InternalInput;
            if (!same) ++shadow->mismatches;
        }
        shadow->rings.clear();
    }
};

class ParallelStoreTest : public testing_net::LoopbackTest {
protected:
    void SetUp() override {
        registry_ = testing_net::TestRegistry();
        registry_.Add<ShadowStoreSystem>().Add<ShadowCheckSystem>();
        bootstrap.SetSystemRegistry(&registry_);
    }
    void TearDown() override {
        LoopbackTest::TearDown();
        Jobs::SetWorkerCount(0);
    }
    SystemRegistry registry_;

    // Twenty clients send every frame; the server stores their packets on eight workers. With
    // shareTargets three connections fill the players of others, and one names an entity that is
    // gone.
    void Run(bool shareTargets) {
        Jobs::SetWorkerCount(8);
        constexpr int kClients = 20;
        ShadowStore store;
        StartServer();
        for (int i = 1; i <= kClients; ++i) {
            AddClient();
            ASSERT_TRUE(RunUntil([&] { return ConnectedCount(*server) == i; })) << i;
        }
        const auto connections = server->Query<const NetworkStreamConnection, const NetworkId>().ToEntityArray();
        std::vector<Entity> targets;
        for (size_t i = 0; i < connections.size(); ++i) {
            const Entity connection = connections[i];
            Entity player = server->CreateEntity();
            server->AddComponent(player, TestInput{});
            server->AddBuffer<InputBufferData<TestInput>>(player);
            // Far apart in connection order, so that the two would land on different jobs.
            if (shareTargets && i >= 10 && i % 3 == 0) player = targets[i - 10];
            if (shareTargets && i == 7) server->DestroyEntity(player);
            server->SetComponent(connection, CommandTarget{player});
            server->AddComponent<NetworkStreamInGame>(connection);
            targets.push_back(player);
        }
        std::vector<Entity> players;
        for (World* c : clients) {
            const Entity connection = ConnectionOf(*c);
            const Entity player = c->CreateEntity();
            c->AddComponent(player, TestInput{});
            c->AddBuffer<InputBufferData<TestInput>>(player);
            c->SetComponent(connection, CommandTarget{player});
            c->AddComponent<NetworkStreamInGame>(connection);
            players.push_back(player);
        }
        server->AddComponent(server->CreateEntity(), ShadowStoreRef{&store});
        for (int frame = 0; frame < 150; ++frame) {
            for (size_t i = 0; i < clients.size(); ++i) {
                TestInput input;
                input.index = frame * 100 + static_cast<int32_t>(i);
                input.move = static_cast<float>(frame % 9) * 0.125f;
                if ((frame + static_cast<int>(i)) % 11 == 0) input.jump.Set();
                clients[i]->SetComponent(players[i], input);
            }
            Frame();
        }
        EXPECT_GT(store.busyUpdates, 20) << "the receive never had enough connections with packets to use the workers";
        EXPECT_GT(store.compared, 500);
        EXPECT_EQ(store.mismatches, 0);
    }
};

// Every ring ends up slot for slot as storing the packets one by one in connection order leaves it.
TEST_F(ParallelStoreTest, PacketsStoredOnEightWorkersLeaveEveryRingAsStoringThemInTurnDoes) { Run(false); }

// ...also when connections share a target, which must take their packets in connection order.
TEST_F(ParallelStoreTest, ConnectionsSharingATargetStoreInConnectionOrderBesideTheJobs) { Run(true); }

}  // namespace
}  // namespace bm
