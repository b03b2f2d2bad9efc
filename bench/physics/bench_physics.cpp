// Query and step throughput of one map (BigCityMap's colliders) with 1,250 moving capsules:
// rays, sphere casts and overlaps per second on one thread and from parallel jobs, and the cost
// of a physics step (sync and pair finding, also with a body arriving and one leaving) and of a
// history record per moving body.
#include "engine/content/ContentLibrary.h"
#include "engine/ecs/Ecs.h"
#include "engine/physics/PhysicsAuthoring.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/PhysicsWorldHistory.h"

#include <benchmark/benchmark.h>
#include <tbb/parallel_for.h>

#include <filesystem>
#include <functional>
#include <random>

namespace {

using namespace bm;

// Sets how many capsules the scene holds and is the divisor of the per-body figures, so the count
// in `capsules` must stay equal to it.
constexpr int kCapsules = 1250;

// One world shared by the benchmarks here. The query benchmarks only read it, while the step and
// history ones move capsules and leave them moved for whatever runs next.
struct Scene {
    World world{"BenchPhysics", WorldFlags::Game | WorldFlags::Server};
    PhysicsWorld physics;
    std::vector<Entity> capsules;
    std::vector<float3> origins, directions;

    Scene() {
        const ContentLibrary library(std::filesystem::path(BM_SOURCE_DIR) / "content");
        ContentDiagnostics diagnostics;
        BakeSceneColliders(world, library, "scenes/maps/BigCityMap", diagnostics);
        // The segment runs from y 0.4 to 1.4 with radius 0.4, so the capsule spans 0 to 1.8 above
        // its entity's position.
        const auto capsule = Collider::CreateCapsule(CapsuleGeometry{float3(0, 0.4f, 0), float3(0, 1.4f, 0), 0.4f});
        // The fixed seed gives the same capsules and rays on each run, so results can be compared.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> across(-55.0f, 55.0f);
        for (int i = 0; i < kCapsules; ++i) {
            const Entity e = world.CreateEntity();
            world.AddComponent(e, LocalTransform::FromPosition(float3(across(random), 0, across(random))));
            SetPhysicsCollider(world, e, capsule);
            capsules.push_back(e);
        }
        // The bodies reach the collision world through a step; the query benchmarks take no step
        // of their own.
        physics.Step(world);
        std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
        // The count must match the mask 4095 in Serial and kBatch in Parallel, which index these
        // vectors unchecked.
        for (int i = 0; i < 4096; ++i) {
            origins.push_back(float3(across(random), 1.2f, across(random)));
            const float a = angle(random);
            // The slight fall lets long rays reach the ground: over the 50 units of Ray a ray
            // drops 2.5, from 1.2 to -1.3, passing height 0 after about 24.
            directions.push_back(float3(std::sin(a), -0.05f, std::cos(a)));
        }
    }
    // Each capsule moves 0.05 per call, in a direction set by t and its index. Callers raise t by
    // 0.1 a call, so a capsule walks a circle of radius about 0.5 and stays near its start. Only
    // the transforms change here; the physics world follows at the next Step.
    void MoveCapsules(float t) {
        for (size_t i = 0; i < capsules.size(); ++i) {
            LocalTransform& at = world.GetComponentRW<LocalTransform>(capsules[i]);
            at.Position.x += 0.05f * std::sin(t + float(i));
            at.Position.z += 0.05f * std::cos(t + float(i));
        }
    }
};

// The scene is built on the first call, which each benchmark makes before its timing loop, so
// baking the colliders is neither timed nor repeated.
Scene& TheScene() {
    static Scene scene;
    return scene;
}

int Ray(const CollisionWorld& w, const Scene& s, size_t i) {
    RaycastHit hit;
    return w.CastRay(RaycastInput{s.origins[i], s.origins[i] + s.directions[i] * 50.0f}, hit) ? 1 : 0;
}
// The vector is new for each call, so its allocation is part of the measured cost, as it is in
// Overlap.
int RayAll(const CollisionWorld& w, const Scene& s, size_t i) {
    std::vector<RaycastHit> hits;
    w.CastRay(RaycastInput{s.origins[i], s.origins[i] + s.directions[i] * 50.0f}, hits);
    return int(hits.size());
}
int Sphere(const CollisionWorld& w, const Scene& s, size_t i) {
    ClosestHitCollector c;
    return w.SphereCast(s.origins[i], 0.3f, s.directions[i], 20.0f, c) ? 1 : 0;
}
int Overlap(const CollisionWorld& w, const Scene& s, size_t i) {
    std::vector<DistanceHit> hits;
    w.OverlapSphere(s.origins[i], 3.0f, hits);
    return int(hits.size());
}

using Query = int (*)(const CollisionWorld&, const Scene&, size_t);

// Runs one query per iteration. The summed results feed hit_ratio, which is hits per query and can
// exceed 1 for RayAll and Overlap.
void Serial(benchmark::State& state, Query query) {
    Scene& s = TheScene();
    const CollisionWorld& w = s.physics.GetCollisionWorld();
    size_t i = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        hits += query(w, s, i);
        // Wraps without a division: 4095 + 1 = 4096, and 4096 & 4095 = 0. This works because the
        // count is a power of two.
        i = (i + 1) & 4095;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_ratio"] = double(hits) / double(state.iterations());
}

// One iteration is a whole batch of 4096 queries, hence the multiplication in the items count.
void Parallel(benchmark::State& state, Query query) {
    Scene& s = TheScene();
    const CollisionWorld& w = s.physics.GetCollisionWorld();
    constexpr size_t kBatch = 4096;
    for (auto _ : state) {
        std::atomic<int64_t> hits{0};
        // Each range sums into a local and adds to the shared atomic once, so the threads don't
        // contend on it for every query.
        tbb::parallel_for(tbb::blocked_range<size_t>(0, kBatch, 64), [&](const tbb::blocked_range<size_t>& r) {
            int64_t local = 0;
            for (size_t i = r.begin(); i != r.end(); ++i) local += query(w, s, i);
            hits += local;
        });
        benchmark::DoNotOptimize(hits.load());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kBatch));
}

BENCHMARK_CAPTURE(Serial, RayClosest, &Ray);
BENCHMARK_CAPTURE(Serial, RayAllHits, &RayAll);
BENCHMARK_CAPTURE(Serial, SphereCast, &Sphere);
BENCHMARK_CAPTURE(Serial, Overlap, &Overlap);
// Wall time is needed for the parallel runs: the CPU time of the calling thread leaves out work
// done on the other threads.
BENCHMARK_CAPTURE(Parallel, RayClosest, &Ray)->UseRealTime();
BENCHMARK_CAPTURE(Parallel, RayAllHits, &RayAll)->UseRealTime();
BENCHMARK_CAPTURE(Parallel, SphereCast, &Sphere)->UseRealTime();
BENCHMARK_CAPTURE(Parallel, Overlap, &Overlap)->UseRealTime();

// A step with every capsule moved: the sync of 1,250 bodies plus the pair search.
void Step(benchmark::State& state) {
    Scene& s = TheScene();
    float t = 0.0f;
    for (auto _ : state) {
        state.PauseTiming();
        s.MoveCapsules(t += 0.1f);
        state.ResumeTiming();
        s.physics.Step(s.world);
    }
    state.SetItemsProcessed(state.iterations() * kCapsules);
    state.counters["us_per_moving_body"] = benchmark::Counter(1e6 / double(kCapsules), benchmark::Counter::kIsIterationInvariantRate |
                                                                                        benchmark::Counter::kInvert);
}
BENCHMARK(Step)->Unit(benchmark::kMicrosecond);

// A step in which, besides every capsule moving, one capsule leaves and another arrives (deaths
// and respawns): the bodies after the departure come in a new order and must find their own.
void StepWithArrivalAndDeparture(benchmark::State& state) {
    Scene& s = TheScene();
    const auto capsule = Collider::CreateCapsule(CapsuleGeometry{float3(0, 0.4f, 0), float3(0, 1.4f, 0), 0.4f});
    float t = 0.0f;
    size_t leaving = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.MoveCapsules(t += 0.1f);
        // 97 shares no factor with 1250, so each slot is replaced once before any comes round
        // again: 97, 194, ... 1164, then 1261 % 1250 = 11.
        leaving = (leaving + 97) % s.capsules.size();
        // Copied by value, since the entity is destroyed on the next line.
        const float3 at = s.world.GetComponent<LocalTransform>(s.capsules[leaving]).Position;
        s.world.DestroyEntity(s.capsules[leaving]);
        const Entity arrival = s.world.CreateEntity();
        s.world.AddComponent(arrival, LocalTransform::FromPosition(at + float3(0.5f, 0.0f, 0.0f)));
        SetPhysicsCollider(s.world, arrival, capsule);
        // The arrival takes over the slot, which keeps the count constant and stops MoveCapsules
        // from touching a destroyed entity.
        s.capsules[leaving] = arrival;
        state.ResumeTiming();
        s.physics.Step(s.world);
    }
    state.SetItemsProcessed(state.iterations() * kCapsules);
}
BENCHMARK(StepWithArrivalAndDeparture)->Unit(benchmark::kMicrosecond);

// A record once the ring is full, the capsules having moved since the slot was last written.
void HistoryRecord(benchmark::State& state) {
    Scene& s = TheScene();
    PhysicsWorldHistory history;
    uint32_t tick = 1;
    float t = 0.0f;
    // Filling the ring first, untimed, means the timed records overwrite used slots. The history
    // is local, so each run of the function fills it again.
    for (uint32_t i = 0; i < PhysicsWorldHistory::Capacity; ++i) history.Record(NetworkTick(tick++), s.physics);
    for (auto _ : state) {
        state.PauseTiming();
        s.MoveCapsules(t += 0.1f);
        // Brings the moved transforms into the physics world that Record reads; its cost stays
        // outside the timing.
        s.physics.Step(s.world);
        state.ResumeTiming();
        history.Record(NetworkTick(tick++), s.physics);
    }
    state.SetItemsProcessed(state.iterations() * kCapsules);
}
BENCHMARK(HistoryRecord)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
