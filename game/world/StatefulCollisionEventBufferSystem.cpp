// Collision events, with details for pairs that ask: the buffers are cleared on the workers;
// collection and conversion follow on the main thread (the engine waits for a job's dependency on
// the scheduling thread, so a chain of jobs would run one after the other all the same).
#include "game/world/StatefulCollisionEventBufferSystem.h"

#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/world/StatefulEventConversion.h"

namespace game {

namespace {

// The collision kind has no exclusion tag; this one is never looked at.
struct NoCollisionExclude {};
BM_COMPONENT(NoCollisionExclude);

bool AsksForDetails(const bm::World& world, bm::Entity entity) {
    StatefulCollisionEventDetails details;
    return world.Exists(entity) && world.TryGetComponent(entity, details) && details.CalculateDetails;
}

}  // namespace

void StatefulCollisionEventBufferSystem::OnCreate() {
    buffers_.AllocateBuffers();
    bm::QueryDesc desc;
    desc.WithAllRW<StatefulCollisionEvent>();
    query_ = GetEntityQuery(desc);
    RequireForUpdate(query_);
    RequireForUpdate<bm::PhysicsWorldSingleton>();
}

void StatefulCollisionEventBufferSystem::OnUpdate() {
    bm::World& world = GetWorld();
    const bm::PhysicsWorld* physics = world.GetSingleton<bm::PhysicsWorldSingleton>().Physics;
    if (!physics) return;
    query_.ScheduleParallel([](bm::DynamicBuffer<StatefulCollisionEvent> buffer) { buffer.Clear(); });
    world.CompleteAllJobs();
    buffers_.SwapBuffers();
    for (const bm::CollisionEvent& engineEvent : physics->CollisionEvents()) {
        StatefulCollisionEvent event(engineEvent);
        if (ForceCalculateDetails || AsksForDetails(world, event.EntityA) || AsksForDetails(world, event.EntityB)) {
            const bm::CollisionEventDetails d = physics->CalculateDetails(engineEvent);
            event.CollisionDetails =
                StatefulCollisionEvent::Details(d.NumberOfContactPoints, d.EstimatedImpulse, d.AverageContactPointPosition);
        }
        buffers_.Current.push_back(event);
    }
    ConvertEventStreamToDynamicBuffers<StatefulCollisionEvent, NoCollisionExclude>(world, buffers_.Previous,
                                                                                  buffers_.Current, false);
}

void StatefulCollisionEventBufferSystem::OnDestroy() { buffers_.Dispose(); }

}  // namespace game
