// The character package's systems.
#include "engine/character/CharacterSystems.h"

#include "engine/character/TrackedTransform.h"
#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/Transforms.h"
#include "engine/ecs/World.h"
#include "engine/net/GhostComponents.h"

namespace bm {

namespace {

// fn(tracked, transform) for every entity that is simulated: those that are not ghosts, and the
// ghosts whose simulate tag is on. Decided per chunk (whether it holds ghosts, whether their tag
// can be off), not by looking each entity up again. Each entity's pose depends on its own
// transform only, so the chunks go to the workers.
template <typename F>
void ForEachSimulatedTracked(const EntityQuery& query, F fn) {
    query
        .ScheduleParallelChunks([fn](ChunkView& chunk) {
            const bool ghosts = chunk.Has<GhostInstance>();
            if (ghosts && !chunk.Has<Simulate>()) return;
            const auto tracked = chunk.GetComponentsRW<TrackedTransform>();
            const auto transforms = chunk.GetComponents<LocalTransform>();
            // The tag's bits are found once per chunk rather than once per entity.
            Chunk& raw = chunk.Raw();
            const int slot = ghosts ? raw.Owner->SlotOf(TypeIndexOf<Simulate>()) : -1;
            const int enableable = slot >= 0 ? raw.Owner->EnableableIndex[size_t(slot)] : -1;
            for (int i = 0; i < chunk.Count(); ++i) {
                if (!chunk.Passes(i) || (enableable >= 0 && !raw.IsEnabledAtomic(enableable, i))) continue;
                fn(tracked[size_t(i)], transforms[size_t(i)]);
            }
        })
        .Complete();
}

EntityQuery TrackedQuery(SystemBase& system) {
    return system.GetEntityQuery(QueryDesc().WithAllRW<TrackedTransform>().WithAll<LocalTransform>());
}

}  // namespace

void TrackedTransformFixedSimulationSystem::OnCreate() { query_ = TrackedQuery(*this); }

void TrackedTransformFixedSimulationSystem::OnUpdate() {
    ForEachSimulatedTracked(query_, [](TrackedTransform& tracked, const LocalTransform& t) {
        const RigidTransform pose{t.Rotation, t.Position};
        tracked.PreviousFixedRateTransform = tracked.Tracking ? tracked.CurrentFixedRateTransform : pose;
        tracked.CurrentFixedRateTransform = pose;
        tracked.Tracking = true;
    });
}

void TrackedTransformFixedSimulationEndSystem::OnCreate() { query_ = TrackedQuery(*this); }

void TrackedTransformFixedSimulationEndSystem::OnUpdate() {
    ForEachSimulatedTracked(query_, [](TrackedTransform& tracked, const LocalTransform& t) {
        tracked.CurrentFixedRateTransform = RigidTransform{t.Rotation, t.Position};
    });
}

void TrackedTransformGhostPlacementSystem::OnUpdate() {
    World& world = GetWorld();
    world.Query<const TrackedTransform, LocalTransform, const GhostInstance>().ForEach(
        [&world](Entity e, const TrackedTransform& tracked, LocalTransform& t, const GhostInstance&) {
            if (world.HasComponent<PredictedGhost>(e)) {
                const PredictedGhost ghost = world.GetComponent<PredictedGhost>(e);
                if (!ghost.AppliedTick.IsValid() || ghost.PredictedTick != ghost.AppliedTick) return;
            }
            t.Position = tracked.CurrentFixedRateTransform.pos;
            t.Rotation = tracked.CurrentFixedRateTransform.rot;
        });
}

void RegisterCharacterSystems(SystemRegistry& registry) {
    registry.Add<KinematicCharacterPhysicsUpdateGroup>()
        .Add<TrackedTransformFixedSimulationSystem>()
        .Add<TrackedTransformFixedSimulationEndSystem>()
        .Add<TrackedTransformGhostPlacementSystem>();
}

}  // namespace bm
