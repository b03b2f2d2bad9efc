// Navigation benchmarks on a synthetic 1 km city: a grid of blocks of random height on flat
// ground, 20 m buildings and 10 m streets. Reports the bake time, nearest-location lookups and
// path queries per second at the bots' budget (500 nodes, 500 iterations) and unbounded; and path
// queries per second on the largest map's committed mesh, as the bots' path job makes them.
#include "engine/core/Log.h"
#include "engine/nav/NavMeshBuilder.h"
#include "engine/nav/NavQuery.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <variant>

namespace {

using bm::float3;

constexpr float kCitySize = 1000.0f;
constexpr float kBlockPitch = 30.0f;  // 20 m building + 10 m street
constexpr float kBuilding = 20.0f;
// 1000 / 30 is 33.3, cut to 33 blocks a side. The last one spans 970 to 990 m, which leaves a 10 m
// street before the city's edge at 1000.
constexpr int kBlocks = static_cast<int>(kCitySize / kBlockPitch);

// Splits the quad along its a-c diagonal. `base` is read before the corners go in, so the triangle
// indices stay right however much geometry came before. `walkable` holds one entry per triangle,
// hence two per quad; it has to grow in step with `triangles`.
void AddQuad(bm::NavGeometry& g, float3 a, float3 b, float3 c, float3 d, bool walkable) {
    const auto base = static_cast<uint32_t>(g.vertices.size());
    g.vertices.insert(g.vertices.end(), {a, b, c, d});
    g.triangles.push_back({base, base + 1, base + 2});
    g.triangles.push_back({base, base + 2, base + 3});
    g.walkable.insert(g.walkable.end(), {walkable, walkable});
}

// Upward faces wind a, +z, +x as the builder expects; walls and roofs do not carry the mesh.
void AddBox(bm::NavGeometry& g, float3 lo, float3 hi) {
    // The roof first, then the sides at low z, high z, low x and high x. There is no underside,
    // because the box stands on the ground quad.
    AddQuad(g, {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}, false);
    AddQuad(g, {lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z}, false);
    AddQuad(g, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, false);
    AddQuad(g, {lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}, false);
    AddQuad(g, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}, false);
}

// One ground quad and ten triangles per box: 2 + 33 x 33 x 10 = 10,892 triangles. The fixed seed
// and the one height drawn per box, row by row, give the same city on every run with the same
// standard library, so bake times can be compared.
bm::NavGeometry City() {
    bm::NavGeometry g;
    AddQuad(g, {0, 0, 0}, {0, 0, kCitySize}, {kCitySize, 0, kCitySize}, {kCitySize, 0, 0}, true);
    std::mt19937 random(21);
    std::uniform_real_distribution<float> height(4.0f, 30.0f);
    for (int bz = 0; bz < kBlocks; ++bz) {
        for (int bx = 0; bx < kBlocks; ++bx) {
            // The first street takes 0 to 10 m, so block n covers 10 + 30n to 30 + 30n on each
            // axis. StreetPoint relies on this layout.
            const float x = 10.0f + static_cast<float>(bx) * kBlockPitch, z = 10.0f + static_cast<float>(bz) * kBlockPitch;
            AddBox(g, {x, 0.0f, z}, {x + kBuilding, height(random), z + kBuilding});
        }
    }
    // The middle of the crossing of the first two streets, clear of every box.
    g.seeds.push_back({5.0f, 0.0f, 5.0f});
    return g;
}

// `mesh` stays null when the build or the load of its result fails; the benchmarks test it before
// they make a query. `triangles` counts the input geometry, not the baked polygons.
struct CityMesh {
    std::unique_ptr<bm::NavMesh> mesh;
    double bakeSeconds = 0.0;
    size_t triangles = 0;
};

// Bakes on the first call and hands the same mesh to every later caller, so the benchmarks share
// one bake and its cost falls outside their timed loops.
const CityMesh& City1km() {
    static const CityMesh city = [] {
        CityMesh c;
        const bm::NavGeometry geometry = City();
        c.triangles = geometry.triangles.size();
        // The clock covers Build alone: the geometry is ready before it starts, and the blob is
        // turned into a mesh after it stops.
        const auto start = std::chrono::steady_clock::now();
        const auto blob = bm::NavMeshBuilder::Build(geometry, bm::NavBuildSettings{});
        c.bakeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (blob) {
            auto loaded = bm::NavMesh::Create(*blob);
            if (auto* mesh = std::get_if<std::unique_ptr<bm::NavMesh>>(&loaded)) c.mesh = std::move(*mesh);
        }
        return c;
    }();
    return city;
}

// A point in the middle of a street (the gaps between building rows).
float3 StreetPoint(std::mt19937& random) {
    // Keeps 2 m away from the ends of the street, inside the ground quad.
    std::uniform_real_distribution<float> along(2.0f, kCitySize - 2.0f);
    // Both ends are included, so there are 34 streets for 33 blocks. Street 33 lies at 5 + 33 x 30
    // = 995 m, beyond the last row.
    std::uniform_int_distribution<int> street(0, kBlocks);
    const float across = 5.0f + static_cast<float>(street(random)) * kBlockPitch;
    // One random bit picks whether the street runs along x or z. The centre line is 5 m from the
    // walls on either side, so the point is outside the buildings wherever it falls along the
    // street.
    return (random() & 1u) ? float3(along(random), 0.0f, across) : float3(across, 0.0f, along(random));
}

// The loop only reads a pointer, so the time the library reports here means nothing. The result is
// the `bake_s` counter, measured when the city was made.
void BM_BakeCity(benchmark::State& state) {
    const CityMesh& city = City1km();
    for (auto _ : state) benchmark::DoNotOptimize(city.mesh.get());
    if (!city.mesh) {
        state.SkipWithError("bake failed");
        return;
    }
    state.counters["bake_s"] = city.bakeSeconds;
    state.counters["triangles"] = static_cast<double>(city.triangles);
    state.counters["tiles"] = city.mesh->TileCount();
    state.counters["polygons"] = city.mesh->PolygonCount();
}
BENCHMARK(BM_BakeCity)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FindNearest(benchmark::State& state) {
    const CityMesh& city = City1km();
    if (!city.mesh) return state.SkipWithError("bake failed");
    bm::NavQuery query(*city.mesh, 500);
    std::mt19937 random(7);
    std::vector<float3> points(4096);
    // Drawn before the loop, so the random numbers are not part of the timed lookups.
    for (float3& p : points) p = StreetPoint(random);
    size_t i = 0, found = 0;
    for (auto _ : state) {
        // 4096 is a power of two, so the mask wraps the index: lookup 4096 uses point 0 again.
        // Changing the number of points means changing the mask with it.
        found += query.FindNearest(points[i++ & 4095], {0.5f, 2.0f, 0.5f}).IsValid() ? 1 : 0;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FindNearest);

// range.0: the greatest start-to-end distance in metres; range.1: node pool and iteration budget.
void BM_PathQuery(benchmark::State& state) {
    const CityMesh& city = City1km();
    if (!city.mesh) return state.SkipWithError("bake failed");
    const float maxDistance = static_cast<float>(state.range(0));
    const int budget = static_cast<int>(state.range(1));
    // The budget sets both the node pool and the iteration limit, so neither cuts the search short
    // while the other still has room.
    bm::NavQuery query(*city.mesh, budget);
    bm::NavPathRequest request;
    request.maxIterations = budget;
    request.maxCorridor = 4096;
    std::mt19937 random(11);
    std::vector<std::pair<float3, float3>> pairs;
    // Draws again until the straight-line distance fits. At 100 m only a few pairs in a hundred
    // pass; at 1500 m all do, since the city's diagonal is about 1414 m. The walked path can be
    // longer than the limit.
    while (pairs.size() < 1024) {
        const float3 a = StreetPoint(random), b = StreetPoint(random);
        if (glm::distance(a, b) <= maxDistance) pairs.emplace_back(a, b);
    }
    size_t i = 0, complete = 0, exhausted = 0;
    for (auto _ : state) {
        const auto& [from, to] = pairs[i++ & 1023];
        const bm::NavPathResult result = query.FindPath(from, to, request);
        complete += result.outcome == bm::NavPathOutcome::Complete ? 1 : 0;
        // Other outcomes land in neither counter, so `complete` and `over_budget` need not add up
        // to 1.
        exhausted += result.outcome == bm::NavPathOutcome::BudgetExhausted ? 1 : 0;
        benchmark::DoNotOptimize(result.corners.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["complete"] = static_cast<double>(complete) / static_cast<double>(state.iterations());
    state.counters["over_budget"] = static_cast<double>(exhausted) / static_cast<double>(state.iterations());
}
// Bots chase the nearest character: mostly within 100 m; the whole map only in a sparse match.
BENCHMARK(BM_PathQuery)->Args({100, 500})->Args({300, 500})->Args({1500, 500})->Args({1500, 65535})->Unit(benchmark::kMicrosecond);

// The largest map (MegapolisCity, 220 m square) as the server loads it.
const bm::NavMesh* LargestMap() {
    // Loaded once and kept for the whole process; a failed load stays null and is not tried again.
    static const std::unique_ptr<bm::NavMesh> mesh = [] {
        auto loaded = bm::NavMesh::LoadFile(std::string(BM_SOURCE_DIR) + "/content/scenes/maps/MegapolisCity.navmesh");
        auto* found = std::get_if<std::unique_ptr<bm::NavMesh>>(&loaded);
        return found ? std::move(*found) : std::unique_ptr<bm::NavMesh>();
    }();
    return mesh.get();
}

// range.0: the greatest start-to-end distance in metres. Ends are random mesh points (streets,
// course, terrain); the search has the bot path job's limits: 500 nodes, iterations and corners.
void BM_MapPathQuery(benchmark::State& state) {
    const bm::NavMesh* mesh = LargestMap();
    if (!mesh) return state.SkipWithError("no MegapolisCity.navmesh");
    bm::NavQuery query(*mesh, 500);
    bm::NavPathRequest request;  // half extents (0.5, 2, 0.5), 500 iterations, 500 corners
    std::mt19937 random(5);
    std::uniform_real_distribution<float> coordinate(-108.0f, 108.0f);
    std::vector<float3> points;
    // The cap on tries ends the loop on a mesh that few samples hit. Fewer than 2048 points, or
    // none, may come out of it.
    for (int tries = 0; points.size() < 2048 && tries < 200000; ++tries) {
        // The box reaches 30 m above and below y = 10, so ground from -20 to 40 m can be found
        // without knowing its height.
        const bm::NavLocation at = query.FindNearest({coordinate(random), 10.0f, coordinate(random)}, {1.0f, 30.0f, 1.0f});
        if (at.IsValid()) points.push_back(at.position);
    }
    const float maxDistance = static_cast<float>(state.range(0));
    std::vector<std::pair<float3, float3>> pairs;
    // Joins each point to at most the 63 after it. When nearly all pairs are in range, about 17
    // starting points supply all 1024 (16 x 63 = 1008); a short range draws on more of them.
    for (size_t i = 0; i < points.size() && pairs.size() < 1024; ++i) {
        for (size_t j = i + 1; j < std::min(points.size(), i + 64) && pairs.size() < 1024; ++j) {
            if (glm::distance(points[i], points[j]) <= maxDistance) pairs.emplace_back(points[i], points[j]);
        }
    }
    if (pairs.empty()) return state.SkipWithError("no pairs");
    size_t i = 0, complete = 0, corners = 0;
    for (auto _ : state) {
        // A modulo rather than a mask, because there may be fewer than 1024 pairs.
        const auto& [from, to] = pairs[i++ % pairs.size()];
        const bm::NavPathResult result = query.FindPath(from, to, request);
        complete += result.outcome == bm::NavPathOutcome::Complete ? 1 : 0;
        corners += result.corners.size();
        benchmark::DoNotOptimize(result.corners.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["complete"] = static_cast<double>(complete) / static_cast<double>(state.iterations());
    state.counters["corners"] = static_cast<double>(corners) / static_cast<double>(state.iterations());
    state.counters["polygons"] = mesh->PolygonCount();
}
BENCHMARK(BM_MapPathQuery)->Arg(50)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Turned off before any mesh is baked or loaded, so log lines neither mix with the report nor
    // add to the measured times.
    bm::Log::SetEnabled(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
