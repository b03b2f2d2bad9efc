// The character package's systems.
#include "engine/character/CharacterSystems.h"

#include "engine/character/TrackedTransform.h"
#include "engine/ecs/Transforms.h"
#include "engine/ecs/World.h"
#include "engine/net/GhostComponents.h"

namespace bm {

namespace {

// Every entity that is not a ghost, and the ghosts whose simulate tag is on.
bool IsSimulated(const World& world, Entity e) {
    return !world.HasComponent<GhostInstance>(e) || (world.HasComponent<Simulate>(e) && world.IsEnabled<Simulate>(e));
}

}  // namespace

void TrackedTransformFixedSimulationSystem::OnUpdate() {
    World& world = GetWorld();
    world.Query<TrackedTransform, const LocalTransform>().ForEach([&world](Entity e, TrackedTransform& tracked, const LocalTransform& t) {
        if (!IsSimulated(world, e)) return;
        tracked.PreviousFixedRateTransform = tracked.CurrentFixedRateTransform;
        tracked.CurrentFixedRateTransform = RigidTransform{t.Rotation, t.Position};
    });
}

void TrackedTransformFixedSimulationEndSystem::OnUpdate() {
    World& world = GetWorld();
    world.Query<TrackedTransform, const LocalTransform>().ForEach([&world](Entity e, TrackedTransform& tracked, const LocalTransform& t) {
        if (IsSimulated(world, e)) tracked.CurrentFixedRateTransform = RigidTransform{t.Rotation, t.Position};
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
