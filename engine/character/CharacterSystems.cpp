// The character package's systems.
#include "engine/character/CharacterSystems.h"

#include "engine/character/TrackedTransform.h"
#include "engine/ecs/Transforms.h"
#include "engine/ecs/World.h"

namespace bm {

void TrackedTransformFixedSimulationSystem::OnUpdate() {
    GetWorld().Query<TrackedTransform, const LocalTransform>().ForEach([](TrackedTransform& tracked, const LocalTransform& t) {
        tracked.PreviousFixedRateTransform = tracked.CurrentFixedRateTransform;
        tracked.CurrentFixedRateTransform = RigidTransform{t.Rotation, t.Position};
    });
}

void RegisterCharacterSystems(SystemRegistry& registry) {
    registry.Add<KinematicCharacterPhysicsUpdateGroup>().Add<TrackedTransformFixedSimulationSystem>();
}

}  // namespace bm
