// Per-entity costs of the entity world: iteration (against a plain array loop), creation,
// structural changes, destruction, command-buffer playback and multi-archetype queries; whether
// independent jobs of two worlds overlap; and the transform systems over a still city and
// moving characters.
#include "engine/ecs/Ecs.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace ecsbench {

struct Position {
    float X = 0, Y = 0, Z = 0;
};
BM_COMPONENT(Position, BM_FIELD(X), BM_FIELD(Y), BM_FIELD(Z));

struct Velocity {
    float X = 1, Y = 2, Z = 3;
};
BM_COMPONENT(Velocity, BM_FIELD(X), BM_FIELD(Y), BM_FIELD(Z));

struct Health {
    float Value = 100;
};
BM_COMPONENT(Health, BM_FIELD(Value));

struct Flagged {};
BM_COMPONENT(Flagged);

struct Marker {
    int32_t Value = 0;
};
BM_COMPONENT(Marker, BM_FIELD(Value));

template <int N>
struct Variant {};
BM_COMPONENT(Variant<0>);
BM_COMPONENT(Variant<1>);
BM_COMPONENT(Variant<2>);
BM_COMPONENT(Variant<3>);
BM_COMPONENT(Variant<4>);
BM_COMPONENT(Variant<5>);
BM_COMPONENT(Variant<6>);
BM_COMPONENT(Variant<7>);
BM_COMPONENT(Variant<8>);
BM_COMPONENT(Variant<9>);

constexpr int kMillion = 1'000'000;
constexpr float kDt = 1.0f / 60.0f;

void PerEntity(benchmark::State& state, int64_t entities) {
    state.SetItemsProcessed(state.iterations() * entities);
    state.counters["per_entity"] =
        benchmark::Counter(double(entities), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void PlainArrayLoop(benchmark::State& state) {
    std::vector<Position> positions(kMillion);
    const std::vector<Velocity> velocities(kMillion);
    for (auto _ : state) {
        for (size_t i = 0; i < positions.size(); ++i) {
            positions[i].X += velocities[i].X * kDt;
            positions[i].Y += velocities[i].Y * kDt;
            positions[i].Z += velocities[i].Z * kDt;
        }
        benchmark::DoNotOptimize(positions.data());
        benchmark::ClobberMemory();
    }
    PerEntity(state, kMillion);
}
BENCHMARK(PlainArrayLoop)->Unit(benchmark::kMillisecond);

void IterateTwoComponents(benchmark::State& state) {
    bm::World world("Bench");
    world.CreateEntities<Position, Velocity>(kMillion);
    const bm::EntityQuery query = world.Query<Position, const Velocity>();
    for (auto _ : state) {
        query.ForEach([](Position& p, const Velocity& v) {
            p.X += v.X * kDt;
            p.Y += v.Y * kDt;
            p.Z += v.Z * kDt;
        });
        benchmark::ClobberMemory();
    }
    PerEntity(state, kMillion);
}
BENCHMARK(IterateTwoComponents)->Unit(benchmark::kMillisecond);

void IterateTwoComponentsParallel(benchmark::State& state) {
    bm::World world("Bench");
    world.CreateEntities<Position, Velocity>(kMillion);
    const bm::EntityQuery query = world.Query<Position, const Velocity>();
    for (auto _ : state) {
        query.RunParallel([](Position& p, const Velocity& v) {
            p.X += v.X * kDt;
            p.Y += v.Y * kDt;
            p.Z += v.Z * kDt;
        });
        benchmark::ClobberMemory();
    }
    PerEntity(state, kMillion);
}
BENCHMARK(IterateTwoComponentsParallel)->Unit(benchmark::kMillisecond)->UseRealTime();

// One CreateEntity call per entity, as gameplay code does it.
void CreateTwoComponents(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<bm::World>("Bench");
        state.ResumeTiming();
        for (int i = 0; i < kMillion; ++i) benchmark::DoNotOptimize(world->CreateEntity<Position, Velocity>());
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    PerEntity(state, kMillion);
}
BENCHMARK(CreateTwoComponents)->Unit(benchmark::kMillisecond);

void CreateThreeComponentsBatch(benchmark::State& state) {
    std::vector<bm::Entity> out;
    out.reserve(kMillion);
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<bm::World>("Bench");
        out.clear();
        state.ResumeTiming();
        world->CreateEntities<Position, Velocity, Health>(kMillion, &out);
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    PerEntity(state, kMillion);
}
BENCHMARK(CreateThreeComponentsBatch)->Unit(benchmark::kMillisecond);

void CreateThreeComponents(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<bm::World>("Bench");
        state.ResumeTiming();
        for (int i = 0; i < kMillion; ++i) benchmark::DoNotOptimize(world->CreateEntity<Position, Velocity, Health>());
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    PerEntity(state, kMillion);
}
BENCHMARK(CreateThreeComponents)->Unit(benchmark::kMillisecond);

// Per entity: one AddComponent and one RemoveComponent call for each entity.
void AddThenRemoveOneComponent(benchmark::State& state) {
    const int count = int(state.range(0));
    bm::World world("Bench");
    std::vector<bm::Entity> entities;
    world.CreateEntities<Position, Velocity>(count, &entities);
    for (auto _ : state) {
        for (const bm::Entity e : entities) world.AddComponent<Health>(e);
        for (const bm::Entity e : entities) world.RemoveComponent<Health>(e);
    }
    PerEntity(state, count);
}
BENCHMARK(AddThenRemoveOneComponent)->Arg(kMillion)->Arg(10000)->Unit(benchmark::kMillisecond);

void AddThenRemoveOneTag(benchmark::State& state) {
    bm::World world("Bench");
    std::vector<bm::Entity> entities;
    world.CreateEntities<Position, Velocity>(kMillion, &entities);
    for (auto _ : state) {
        for (const bm::Entity e : entities) world.AddComponent<Flagged>(e);
        for (const bm::Entity e : entities) world.RemoveComponent<Flagged>(e);
    }
    PerEntity(state, kMillion);
}
BENCHMARK(AddThenRemoveOneTag)->Unit(benchmark::kMillisecond);

// Query-wide: one call adds the component to every entity the query matches, one removes it.
void AddThenRemoveOneComponentQuery(benchmark::State& state) {
    bm::World world("Bench");
    world.CreateEntities<Position, Velocity>(kMillion);
    const bm::EntityQuery query = world.Query<const Position, const Velocity>();
    for (auto _ : state) {
        world.AddComponent<Health>(query);
        world.RemoveComponent<Health>(query);
    }
    PerEntity(state, kMillion);
}
BENCHMARK(AddThenRemoveOneComponentQuery)->Unit(benchmark::kMillisecond);

void AddThenRemoveOneTagQuery(benchmark::State& state) {
    bm::World world("Bench");
    world.CreateEntities<Position, Velocity>(kMillion);
    const bm::EntityQuery query = world.Query<const Position, const Velocity>();
    for (auto _ : state) {
        world.AddComponent<Flagged>(query);
        world.RemoveComponent<Flagged>(query);
    }
    PerEntity(state, kMillion);
}
BENCHMARK(AddThenRemoveOneTagQuery)->Unit(benchmark::kMicrosecond);

void DestroyTwoComponents(benchmark::State& state) {
    std::vector<bm::Entity> entities;
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<bm::World>("Bench");
        entities.clear();
        world->CreateEntities<Position, Velocity>(kMillion, &entities);
        state.ResumeTiming();
        for (const bm::Entity e : entities) world->DestroyEntity(e);
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    PerEntity(state, kMillion);
}
BENCHMARK(DestroyTwoComponents)->Unit(benchmark::kMillisecond);

void PlaybackInstantiateAndSet(benchmark::State& state) {
    constexpr int kCommands = 100'000;
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<bm::World>("Bench");
        const bm::Entity prefab = world->CreateEntity<bm::Prefab, Position, Velocity, Marker>();
        bm::EntityCommandBuffer ecb;
        for (int i = 0; i < kCommands; ++i) {
            const bm::Entity e = ecb.Instantiate(prefab);
            ecb.SetComponent(e, Marker{i});
        }
        state.ResumeTiming();
        ecb.Playback(*world);
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    PerEntity(state, kCommands);
}
BENCHMARK(PlaybackInstantiateAndSet)->Unit(benchmark::kMillisecond);

template <int N>
void CreateVariant(bm::World& world, int count) {
    world.CreateEntities<Position, Velocity, Variant<N>>(count);
}

void QueryTenArchetypes(benchmark::State& state) {
    bm::World world("Bench");
    [&]<int... N>(std::integer_sequence<int, N...>) { (CreateVariant<N>(world, kMillion / 10), ...); }(std::make_integer_sequence<int, 10>());
    const bm::EntityQuery query = world.Query<Position, const Velocity>();
    for (auto _ : state) {
        query.ForEach([](Position& p, const Velocity& v) {
            p.X += v.X * kDt;
            p.Y += v.Y * kDt;
            p.Z += v.Z * kDt;
        });
        benchmark::ClobberMemory();
    }
    PerEntity(state, kMillion);
}
BENCHMARK(QueryTenArchetypes)->Unit(benchmark::kMillisecond);

// Two worlds' jobs in one frame: the server world's second job follows its first (every job of a
// world follows the ones still running there), the client world's job depends on neither. The two
// long jobs take kJobMs each: the frame takes about kJobMs when they overlap, twice that when the
// wait for the first server job holds up the client's job.
constexpr int kJobMs = 5;

void IndependentJobsOverlap(benchmark::State& state) {
    bm::World server("Server", bm::WorldFlags::Game | bm::WorldFlags::Server);
    bm::World client("Client", bm::WorldFlags::Game | bm::WorldFlags::Client);
    server.CreateEntity<Position>();
    client.CreateEntity<Position>();
    const bm::EntityQuery serverQuery = server.Query<Position>();
    const bm::EntityQuery clientQuery = client.Query<Position>();
    const auto work = [](Position& p) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kJobMs));
        p.X += 1;
    };
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        serverQuery.Schedule(work);
        serverQuery.Schedule([](Position& p) { p.Y += 1; });
        clientQuery.Schedule(work);
        server.CompleteAllJobs();
        client.CompleteAllJobs();
    }
    const double frameMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
    state.counters["job_ms"] = kJobMs;
    // 1 when the client's job ran wholly beside the server's, 0 when it waited for it.
    state.counters["overlap"] = (2.0 * kJobMs - frameMs) / kJobMs;
}
BENCHMARK(IndependentJobsOverlap)->Unit(benchmark::kMillisecond)->UseRealTime();

// The transform systems in a server-like world: a still city (hierarchies that never move) and
// characters whose roots move every frame, each with a hand socket holding a weapon and a few
// other children. Arg: characters; the city is fixed. One frame = the transform group's update.
void TransformsStillCityMovingCharacters(benchmark::State& state) {
    bm::World world("Bench");
    bm::SystemRegistry registry;
    bm::RegisterEcsSystems(registry);
    world.CreateSystems(registry);
    const auto make = [&](bm::Entity parent, const glm::vec3& at) {
        const bm::Entity e = world.CreateEntity<bm::LocalTransform, bm::LocalToWorld>();
        world.SetComponent(e, bm::LocalTransform::FromPosition(at));
        if (!parent.IsNull()) world.AddComponent(e, bm::Parent{parent});
        return e;
    };
    for (int b = 0; b < 2000; ++b) {
        const bm::Entity building = make(bm::Entity(), glm::vec3(float(b % 50) * 20.0f, 0.0f, float(b / 50) * 20.0f));
        world.AddComponent<Flagged>(building);
        for (int part = 0; part < 8; ++part) world.AddComponent<Flagged>(make(building, glm::vec3(0.0f, float(part), 1.0f)));
    }
    const int characters = int(state.range(0));
    for (int c = 0; c < characters; ++c) {
        const bm::Entity body = make(bm::Entity(), glm::vec3(float(c), 0.0f, 0.0f));
        world.AddComponent<Health>(body);
        const bm::Entity socket = make(body, glm::vec3(0.3f, 1.2f, 0.2f));
        make(socket, glm::vec3(0.0f, 0.0f, 0.4f));
        for (int k = 0; k < 4; ++k) make(body, glm::vec3(0.0f, float(k) * 0.5f, 0.0f));
    }
    bm::SystemBase& transforms = *world.GetExistingSystem<bm::TransformSystemGroup>();
    transforms.Update();
    transforms.Update();
    const bm::EntityQuery bodies = world.Query<bm::LocalTransform, const Health>();
    float t = 0.0f;
    for (auto _ : state) {
        t += kDt;
        bodies.ForEach([t](bm::LocalTransform& local, const Health&) { local.Position.y = t; });
        transforms.Update();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(TransformsStillCityMovingCharacters)->Arg(800)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A character's state, big enough that a chunk holds only a handful of characters.
struct CharacterState {
    float Values[448] = {};
};
BM_COMPONENT(CharacterState);
struct Look {};
BM_COMPONENT(Look);
struct Camera {};
BM_COMPONENT(Camera);

// The shape the game's characters have on a server: a big root (a few per chunk) that moves
// every frame, with 20-odd children over three levels (fifteen look targets, sockets, a camera,
// a node holding the weapon, which holds its own muzzle and mesh) in small archetypes, none of
// which is written between frames. Arg: characters. One frame = the transform group's update.
void TransformsMovingCharacterHierarchies(benchmark::State& state) {
    bm::World world("Bench");
    bm::SystemRegistry registry;
    bm::RegisterEcsSystems(registry);
    world.CreateSystems(registry);
    const auto make = [&](bm::Entity parent, const glm::vec3& at) {
        const bm::Entity e = world.CreateEntity<bm::LocalTransform, bm::LocalToWorld>();
        world.SetComponent(e, bm::LocalTransform::FromPositionRotation(at, glm::angleAxis(0.1f * at.x, glm::vec3(0, 1, 0))));
        if (!parent.IsNull()) world.AddComponent(e, bm::Parent{parent});
        return e;
    };
    const int characters = int(state.range(0));
    for (int c = 0; c < characters; ++c) {
        const bm::Entity body = make(bm::Entity(), glm::vec3(float(c), 0.0f, 0.0f));
        world.AddComponent<CharacterState>(body);
        make(body, glm::vec3(0.2f, 1.5f, 0.0f));
        make(body, glm::vec3(-0.2f, 1.5f, 0.0f));
        world.AddComponent<Camera>(make(body, glm::vec3(0.0f, 1.7f, -3.0f)));
        for (int k = 0; k < 15; ++k) world.AddComponent<Look>(make(body, glm::vec3(0.0f, 1.6f, float(k))));
        const bm::Entity node = make(body, glm::vec3(0.3f, 1.2f, 0.2f));
        const bm::Entity weapon = make(node, glm::vec3(0.0f, 0.0f, 0.3f));
        world.AddComponent<Flagged>(weapon);
        make(weapon, glm::vec3(0.0f, 0.0f, 0.5f));
        world.AddComponent<Marker>(make(weapon, glm::vec3(0.0f, 0.1f, 0.0f)));
    }
    bm::SystemBase& transforms = *world.GetExistingSystem<bm::TransformSystemGroup>();
    transforms.Update();
    transforms.Update();
    const bm::EntityQuery bodies = world.Query<bm::LocalTransform, const CharacterState>();
    float t = 0.0f;
    for (auto _ : state) {
        t += kDt;
        bodies.ForEach([t](bm::LocalTransform& local, const CharacterState&) { local.Position.y = t; });
        transforms.Update();
        benchmark::ClobberMemory();
    }
    PerEntity(state, int64_t(characters) * 23);
}
BENCHMARK(TransformsMovingCharacterHierarchies)->Arg(1250)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Update code asks for its queries again on every update; these are the costs of asking for an
// existing query by a description built at the call, by component types, and by a callback.
void AskForExistingQuery(benchmark::State& state) {
    bm::World world("Bench");
    [&]<int... N>(std::integer_sequence<int, N...>) {
        (world.CreateQuery(bm::QueryDesc().WithAll<Position>().WithAny<Variant<N>>()), ...);
    }(std::make_integer_sequence<int, 10>());
    const int which = int(state.range(0));
    for (auto _ : state) {
        bm::EntityQuery query;
        if (which == 0) {
            query = world.CreateQuery(bm::QueryDesc().WithAll<Velocity, Position>().WithNone<Flagged, Marker>());
        } else if (which == 1) {
            query = world.Query<Velocity, const Position>();
        } else {
            world.ForEach([&](const Position&, Velocity&) {});
        }
        benchmark::DoNotOptimize(query);
    }
}
BENCHMARK(AskForExistingQuery)->ArgName("desc_typed_callable")->Arg(0)->Arg(1)->Arg(2);

}  // namespace ecsbench

BENCHMARK_MAIN();
