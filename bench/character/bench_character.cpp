// Character update cost on one map (BigCityMap's colliders) with 1,250 walking capsule
// characters: the package's fixed-step stages with a walk-and-jump velocity control, per
// character per tick, on one thread and spread over the worker threads; and with every other
// character standing still, as players between moves do.
#include "engine/character/CharacterAspect.h"
#include "engine/character/CharacterBaking.h"
#include "engine/character/CharacterUtilities.h"
#include "engine/content/ContentLibrary.h"
#include "engine/ecs/Ecs.h"
#include "engine/physics/PhysicsAuthoring.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/PhysicsWorld.h"

#include <benchmark/benchmark.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <random>

namespace {

using namespace bm;

constexpr int kCharacters = 1250;
constexpr float kDt = 1.0f / 60.0f;

// The move is a unit direction on the ground plane, or exactly zero for a character that stands
// still; steering and jumping both test for that zero.
struct Walker {
    Entity entity;
    float3 move;
};

class BenchProcessor : public ICharacterProcessor {
public:
    bool AnswersFromHitsAlone() const override { return restCache; }  // the package's own answers: true unless told
    bool restCache = true;
};

struct Scene {
    World world{"BenchCharacter", WorldFlags::Game | WorldFlags::Server};
    PhysicsWorld physics;
    std::vector<Walker> walkers;
    BenchProcessor processor;
    CharacterRestCache rest;
    // Advanced once per step after all characters have moved, the landing steps included. It times
    // both the jumps and the turns.
    int tick = 0;
    bool halfStanding = false;
    bool gather = true;  // each character's queries from the bodies its first query gathered, as the game's update does

    explicit Scene(const bool standing = false, const bool cached = true) : halfStanding(standing) {
        processor.restCache = cached;
        const ContentLibrary library(std::filesystem::path(BM_SOURCE_DIR) / "content");
        ContentDiagnostics diagnostics;
        BakeSceneColliders(world, library, "scenes/maps/BigCityMap", diagnostics);

        processor.StepAndSlope.HandleSteps = true;
        processor.StepAndSlope.MaxStepHeight = 0.5f;
        // The segment runs from 0.4 to 1.4 with a radius of 0.4, so the capsule spans heights 0 to
        // 1.8 and its lowest point lies at the entity's position.
        const auto capsule = Collider::CreateCapsule(CapsuleGeometry{float3(0, 0.4f, 0), float3(0, 1.4f, 0), 0.4f});
        // The fixed seed gives the same spots and directions on every run with the same standard
        // library, so figures can be compared.
        std::mt19937 random(11);
        std::uniform_real_distribution<float> across(-55.0f, 55.0f);
        std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
        // Brings the baked map colliders into the collision world, which the ray casts below
        // depend on.
        physics.Step(world);
        // Street-level spots only: nobody starts inside or on top of a building.
        std::vector<float3> spots;
        while (int(spots.size()) < kCharacters) {
            const float x = across(random), z = across(random);
            RaycastHit hit;
            // The ray falls from 60 to -5 and reports what it meets first. A roof at height 8 is
            // refused, a street at 0 is kept, and a miss simply draws another point.
            if (physics.GetCollisionWorld().CastRay(RaycastInput{float3(x, 60.0f, z), float3(x, -5.0f, z)}, hit) && hit.Position.y < 0.5f) {
                // Lifted by 0.05 so that the capsule starts just above the ground rather than
                // touching it.
                spots.push_back(hit.Position + float3(0.0f, 0.05f, 0.0f));
            }
        }
        for (int i = 0; i < kCharacters; ++i) {
            const Entity e = world.CreateEntity();
            world.AddComponent(e, LocalTransform::FromPosition(spots[size_t(i)]));
            SetPhysicsCollider(world, e, capsule);
            AddCharacterComponents(world, e, CharacterProperties{});
            const float a = angle(random);
            // In the half-standing crowd the odd indices get a zero move, which is 625 of the
            // 1250. The angle is drawn for them as well, so the walkers at even indices head the
            // same way as in the all-walking crowd.
            walkers.push_back({e, halfStanding && i % 2 == 1 ? float3(0.0f) : float3(std::sin(a), 0.0f, std::cos(a))});
        }
        // A second step, so the characters' own bodies are in the collision world before the first
        // update queries it.
        physics.Step(world);
        // Let everyone land before measuring.
        for (int i = 0; i < 60; ++i) StepSingle();
    }

    // Called between grounding and movement: it reads the grounded state found by the one and
    // leaves the velocity that the other uses.
    void VelocityControl(CharacterAspect& a, const float3& move, bool jump) {
        CharacterBody& body = a.Body;
        if (body.IsGrounded) {
            CharacterUtilities::InterpolatedGroundMove(body.RelativeVelocity, move * 10.0f, 15.0f, kDt, body.GroundingUp,
                                                       body.GroundHit.Normal);
            if (jump) {
                // Replaces the velocity along the up direction with exactly 10 instead of adding
                // to it: a character already rising at 2 gains 8, and one sinking at 1 gains 11.
                body.RelativeVelocity += body.GroundingUp * (10.0f - glm::dot(body.RelativeVelocity, body.GroundingUp));
                // The ground state is cleared together with the hit, so that the stages after this
                // one treat the jumper as airborne.
                body.IsGrounded = false;
                body.GroundHit = CharacterGroundHit{};
            }
            return;
        }
        // Kept so the air control alone can be undone. If the new velocity would run into an
        // obstruction that gives no footing, the old one returns, and gravity is still applied
        // afterwards.
        const float3 remembered = body.RelativeVelocity;
        CharacterUtilities::CappedAirMove(body.RelativeVelocity, move * 50.0f * kDt, 10.0f, body.GroundingUp);
        if (a.MovementWouldHitNonGroundedObstruction(processor, body.RelativeVelocity * kDt)) body.RelativeVelocity = remembered;
        // At 60 ticks a second this takes 0.5 from the vertical velocity on each airborne tick.
        body.RelativeVelocity += float3(0.0f, -30.0f, 0.0f) * kDt;
    }

    // Runs one character through all stages of a tick. The stages work on shared state in the
    // aspect, so their order is part of the behaviour: grounding comes before velocity control,
    // and movement before the handling of the hits.
    void UpdateOne(const Walker& w, CharacterUpdateContext& context) {
        CharacterAspect a = CharacterAspect::Of(world, w.entity);
        // One buffer per thread, reused from character to character, so parallel workers never
        // write to the same list.
        thread_local BodyCandidates near;
        if (gather) a.Near = &near;
        a.Initialize(context, kDt);
        a.ParentMovement(a.Body.WasGroundedBeforeUpdate);
        a.Grounding(processor);
        const bool standing = glm::dot(w.move, w.move) == 0.0f;
        // Each walker asks for a jump once in 97 ticks, offset by its entity index so the crowd
        // does not leap in unison: index 5 asks at tick 92. The request has an effect only if the
        // character is grounded on that tick.
        VelocityControl(a, w.move, !standing && (tick + int(w.entity.Index)) % 97 == 0);
        a.PreventGroundingFromFutureSlopeChange(processor, processor.StepAndSlope, 0.05f, 0.05f, 0.25f);
        a.GroundPushing(float3(0.0f, -30.0f, 0.0f), 1.0f);
        a.MovementAndDecollisions(processor);
        a.MovingPlatformDetection();
        a.ParentMomentum();
        a.ProcessStatefulHits();
    }

    // Built anew for every step, because it refers to the collision world of the latest physics
    // step. The rest cache is prepared for the highest entity index before any character is
    // updated, and its address travels with each copy of the context.
    CharacterUpdateContext BaseContext() {
        CharacterUpdateContext context;
        context.OnSystemUpdate(world, physics.GetCollisionWorld(), kDt, 0.0);
        int32_t maxIndex = 0;
        for (const Walker& w : walkers) maxIndex = std::max(maxIndex, w.entity.Index);
        rest.Prepare(maxIndex);
        context.RestCache = &rest;
        return context;
    }
    // Walkers turn around now and then so they stay on the map.
    void Steer() {
        // Checks every 120 ticks, which is two simulated seconds.
        if (tick % 120 != 0) return;
        for (Walker& w : walkers) {
            // Skipping the standing characters keeps those placed beyond 50 from being given a
            // direction and starting to walk.
            if (glm::dot(w.move, w.move) == 0.0f) continue;
            const float3 at = world.GetComponent<LocalTransform>(w.entity).Position;
            // Turns a walker towards the map's centre: one at x 52, z 0 gets the direction (-1, 0,
            // 0). The vector cannot be zero here, as at least one coordinate is beyond 50.
            if (std::abs(at.x) > 50.0f || std::abs(at.z) > 50.0f) w.move = -glm::normalize(float3(at.x, 0.0f, at.z));
        }
    }
    void StepSingle() {
        CharacterUpdateContext context = BaseContext();
        for (const Walker& w : walkers) UpdateOne(w, context);
        ++tick;
    }
    // Each thread works on its own copy of the base context, made when the thread first asks for
    // it, while the rest cache behind the pointer is common to all.
    void StepParallel() {
        const CharacterUpdateContext base = BaseContext();
        tbb::enumerable_thread_specific<CharacterUpdateContext> contexts(base);
        // Hands out ranges with a grain of 32 characters, so the scheduling cost is spread over
        // many updates.
        tbb::parallel_for(tbb::blocked_range<size_t>(0, walkers.size(), 32), [&](const tbb::blocked_range<size_t>& range) {
            CharacterUpdateContext& context = contexts.local();
            for (size_t i = range.begin(); i != range.end(); ++i) UpdateOne(walkers[i], context);
        });
        // Raised only after all ranges are done, so every worker reads the same tick.
        ++tick;
    }
};

// This thread's CPU time: on a loaded machine the single-threaded figure is read from it.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Built on first use and then shared by later runs, which carry on from wherever the crowd has got
// to. The construction happens before the timed loop.
Scene& TheScene() {
    static Scene scene;
    return scene;
}
template <bool Cached>
Scene& TheHalfStandingScene() {
    // There is one scene for each value of the template argument, so the cached and uncached runs
    // never share a crowd or a rest cache.
    static Scene scene(true, Cached);
    return scene;
}

template <bool Parallel, bool HalfStanding = false, bool Cached = true, bool Gathered = true>
void CharacterUpdate(benchmark::State& state) {
    Scene& scene = HalfStanding ? TheHalfStandingScene<Cached>() : TheScene();
    // Set on every run because the scene outlives it, and the previous benchmark may have left the
    // other value.
    scene.gather = Gathered;
    double seconds = 0.0;
    double cpuSeconds = 0.0;
    for (auto _ : state) {
        scene.physics.Step(scene.world);  // the bodies follow last tick's moves; not part of the figure
        scene.Steer();
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadSeconds();
        if constexpr (Parallel) {
            scene.StepParallel();
        } else {
            scene.StepSingle();
        }
        // Covers the calling thread only, which is why the CPU counter is left out for the
        // parallel variant, where other threads do part of the work.
        cpuSeconds += ThreadSeconds() - cpuStart;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds += elapsed;
        // Reports only the character step. The registrations ask for manual time, so the physics
        // step and steering above stay out of the result.
        state.SetIterationTime(elapsed);
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
    // A step of 5 ms for the 1250 characters comes to 4 microseconds per character.
    state.counters["us_per_character_tick"] = seconds * 1e6 / (double(state.iterations()) * kCharacters);
    if constexpr (!Parallel) state.counters["cpu_us_per_character_tick"] = cpuSeconds * 1e6 / (double(state.iterations()) * kCharacters);
    // Shows whether the crowd was really walking: a low share would mean the figure was measured
    // mostly on falling or jumping characters.
    int grounded = 0;
    for (const Walker& w : scene.walkers) grounded += scene.world.GetComponent<CharacterBody>(w.entity).IsGrounded ? 1 : 0;
    state.counters["grounded_share"] = double(grounded) / kCharacters;
}

BENCHMARK(CharacterUpdate<false>)->Name("CharacterUpdate/SingleThread")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CharacterUpdate<true>)->Name("CharacterUpdate/Parallel")->UseManualTime()->Unit(benchmark::kMillisecond);
// The same walkers with every query walking the trees, for comparison.
BENCHMARK(CharacterUpdate<false, false, true, false>)
    ->Name("CharacterUpdate/EveryQueryWalksTheTrees/SingleThread")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// The half-standing crowd with the rest cache on, to be read against the variant below that turns
// the cache off.
BENCHMARK(CharacterUpdate<false, true>)->Name("CharacterUpdate/HalfStanding/SingleThread")->UseManualTime()->Unit(benchmark::kMillisecond);
// The same crowd with every step casting, for comparison.
BENCHMARK(CharacterUpdate<false, true, false>)
    ->Name("CharacterUpdate/HalfStanding/EveryStepCasts/SingleThread")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
