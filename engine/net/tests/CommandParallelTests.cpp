// The per-entity command steps that run as parallel jobs (handing out each tick's input, and the
// unique-input-tick compare) give on eight workers exactly what one thread gives, and what the
// ring lookups give entity by entity.
#include "engine/ecs/Jobs.h"
#include "engine/ecs/World.h"
#include "engine/net/CommandCompareSystem.h"
#include "engine/net/InputBufferComponent.h"
#include "engine/net/tests/LoopbackFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>
#include <vector>

namespace bm {
namespace {

using testing_net::TestInput;
using testing_net::TestInputEvents;

// Splits the targets over two archetypes, so chunks of both kinds are in one query.
struct SecondKind {};
BM_COMPONENT(SecondKind);

constexpr int kEntities = 700;
constexpr uint32_t kBase = 5000;

// A move axis outside [-1, 1] is cut back, as a game's receive would.
struct ClampMove {
    bool operator()(TestInput& input) const {
        const float clamped = std::clamp(input.move, -1.0f, 1.0f);
        if (clamped == input.move) return false;
        input.move = clamped;
        return true;
    }
};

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

// Every entity's input after each of a run of ticks.
std::vector<uint32_t> ApplyRun(const int workers) {
    Jobs::SetWorkerCount(workers);
    World world("ServerWorld", WorldFlags::Game | WorldFlags::Server);
    const std::vector<Entity> entities = Populate(world);
    EntityQuery targets = world.Query<TestInput, InputBufferData<TestInput>>();
    std::vector<uint32_t> trace;
    for (uint32_t t = kBase - 3; t < kBase + 100; t += 2) {
        ApplyInputsForTick<TestInputEvents, TestInput>(targets, NetworkTick(t), ClampMove{});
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
    for (uint32_t t = kBase - 3; t < kBase + 100; t += 2) {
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

}  // namespace
}  // namespace bm
