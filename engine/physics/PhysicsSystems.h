// Where physics runs in a frame: the physics group at the start of each predicted fixed step of
// server and client worlds, which builds and steps the world's physics world and, on servers,
// records the lag-compensation history for the tick.
#pragma once

#include "engine/ecs/ComponentSystemGroup.h"
#include "engine/ecs/SystemBase.h"
#include "engine/net/PredictedFixedStepSimulationSystemGroup.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/PhysicsWorldHistory.h"

#include <memory>

namespace bm {

class PhysicsSystemGroup : public ComponentSystemGroup {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<PredictedFixedStepSimulationSystemGroup>().OrderFirst().RunsIn(WorldFlags::Server | WorldFlags::Client);
    }
};

// Owns the world's PhysicsWorld, publishes it in PhysicsWorldSingleton and steps it each pass.
// Systems that query the world during the step belong after this one in the physics group or
// anywhere later in the frame.
class BuildPhysicsWorldSystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<PhysicsSystemGroup>().OrderFirst().RunsIn(WorldFlags::Server | WorldFlags::Client);
    }
    void OnCreate() override;
    void OnUpdate() override;
    void OnDestroy() override;

    PhysicsWorld& Physics() { return *physics_; }

private:
    std::unique_ptr<PhysicsWorld> physics_;
    Entity singleton_;
};

// Server singleton; the history belongs to PhysicsWorldHistorySystem.
struct PhysicsWorldHistorySingleton {
    const PhysicsWorldHistory* History = nullptr;

    // The history's world for the tick and delay, or `current` without a history.
    const CollisionWorld& GetCollisionWorldFromTick(NetworkTick tick, uint32_t interpolationDelay,
                                                    const CollisionWorld& current) const {
        return History ? History->GetCollisionWorldFromTick(tick, interpolationDelay, current) : current;
    }
};
BM_COMPONENT(PhysicsWorldHistorySingleton, BM_FIELD(History, ::bm::DontReplicate()));

// After the step of each server tick: keeps the moving bodies' poses of that tick.
class PhysicsWorldHistorySystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<PhysicsSystemGroup>().UpdateAfter<BuildPhysicsWorldSystem>().RunsIn(WorldFlags::Server);
    }
    void OnCreate() override;
    void OnUpdate() override;
    void OnDestroy() override;

private:
    std::unique_ptr<PhysicsWorldHistory> history_;
    Entity singleton_;
};

// The physics module's systems, for the program's explicit registration.
void RegisterPhysicsSystems(SystemRegistry& registry);

}  // namespace bm
