// Where the character package runs in a frame: its physics-update group inside each predicted
// fixed step (after the physics world is stepped), which first moves every simulated tracked pose
// on by one step so platforms and characters know where they were and are; and, on clients, the
// placement of replicated characters from their tracked pose once a snapshot is in.
#pragma once

#include "engine/ecs/ComponentSystemGroup.h"
#include "engine/ecs/SimulationSystemGroup.h"
#include "engine/ecs/SystemBase.h"
#include "engine/net/NetworkReceiveSystemGroup.h"
#include "engine/net/NetworkWorlds.h"
#include "engine/net/PredictedSimulationSystemGroup.h"
#include "engine/net/PredictedFixedStepSimulationSystemGroup.h"
#include "engine/physics/PhysicsSystems.h"

namespace bm {

class KinematicCharacterPhysicsUpdateGroup : public ComponentSystemGroup {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<PredictedFixedStepSimulationSystemGroup>().UpdateAfter<PhysicsSystemGroup>().RunsIn(WorldFlags::Server |
                                                                                                      WorldFlags::Client);
    }
};

// Previous pose = current pose, current pose = the transform, once per fixed step, for what is
// simulated: every entity that is not a ghost, and the ghosts whose simulate tag is on. A
// client's interpolated ghosts keep the pose their snapshot gave. An entity's first step takes its
// transform for both poses: it has not moved yet.
class TrackedTransformFixedSimulationSystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<KinematicCharacterPhysicsUpdateGroup>().OrderFirst().RunsIn(WorldFlags::Server | WorldFlags::Client);
    }
    void OnCreate() override;
    void OnUpdate() override;

private:
    EntityQuery query_;
};

// At the end of each predicted tick, after its fixed step and its rotation update, the current
// pose is the transform the tick left, so that the pose a snapshot carries (and a predicting
// client rolls back to) stands at the tick just simulated rather than one behind it.
class TrackedTransformFixedSimulationEndSystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<PredictedSimulationSystemGroup>().OrderLast().RunsIn(WorldFlags::Server | WorldFlags::Client);
    }
    void OnCreate() override;
    void OnUpdate() override;

private:
    EntityQuery query_;
};

// Client: the transform is the simulation's state but does not replicate; the tracked pose does.
// After the snapshots of a frame are applied, an interpolated ghost is placed at its current
// tracked pose, and a predicted ghost that was just rolled back to its snapshot is put back there
// before it is simulated forward again.
class TrackedTransformGhostPlacementSystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<SimulationSystemGroup>()
            .UpdateAfter<NetworkReceiveSystemGroup>()
            .UpdateBefore<PredictedSimulationSystemGroup>()
            .RunsIn(kClientWorlds);
    }
    void OnUpdate() override;
};

void RegisterCharacterSystems(SystemRegistry& registry);

}  // namespace bm
