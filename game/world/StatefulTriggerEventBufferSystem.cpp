// Trigger events: the buffers are cleared on the workers; collection and conversion follow on the
// main thread (the engine waits for a job's dependency on the scheduling thread, so a chain of jobs
// would run one after the other all the same).
#include "game/world/StatefulTriggerEventBufferSystem.h"

#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/world/StatefulEventConversion.h"

namespace game {

void StatefulTriggerEventBufferSystem::OnCreate() {
    buffers_.AllocateBuffers();
    bm::QueryDesc desc;
    desc.WithAllRW<StatefulTriggerEvent>().WithNone<StatefulTriggerEventExclude>();
    query_ = GetEntityQuery(desc);
    RequireForUpdate(query_);
    RequireForUpdate<bm::PhysicsWorldSingleton>();
}

void StatefulTriggerEventBufferSystem::OnUpdate() {
    bm::World& world = GetWorld();
    const bm::PhysicsWorld* physics = world.GetSingleton<bm::PhysicsWorldSingleton>().Physics;
    if (!physics) return;
    query_.ScheduleParallel([](bm::DynamicBuffer<StatefulTriggerEvent> buffer) { buffer.Clear(); });
    world.CompleteAllJobs();
    buffers_.SwapBuffers();
    for (const bm::TriggerEvent& event : physics->TriggerEvents()) buffers_.Current.emplace_back(event);
    ConvertEventStreamToDynamicBuffers<StatefulTriggerEvent, StatefulTriggerEventExclude>(world, buffers_.Previous,
                                                                                        buffers_.Current, true);
}

void StatefulTriggerEventBufferSystem::OnDestroy() { buffers_.Dispose(); }

}  // namespace game
