// The physics group's systems.
#include "engine/physics/PhysicsSystems.h"

#include "engine/net/NetworkTime.h"
#include "engine/physics/PhysicsComponents.h"

namespace bm {

void BuildPhysicsWorldSystem::OnCreate() {
    physics_ = std::make_unique<PhysicsWorld>();
    singleton_ = GetWorld().CreateEntity();
    GetWorld().SetName(singleton_, "PhysicsWorldSingleton");
    // The component holds a raw pointer into physics_, so the physics world is made before the
    // entity and has to outlive it.
    GetWorld().AddComponent(singleton_, PhysicsWorldSingleton{physics_.get()});
}

void BuildPhysicsWorldSystem::OnUpdate() {
    // Jobs still reading last step's world must be done before Bullet's world changes under them.
    GetWorld().CompleteAllJobs();
    // Brings bodies in line with their entities, then finds pairs; the previous step's events and
    // contact points are cleared on the way.
    physics_->Step(GetWorld());
}

void BuildPhysicsWorldSystem::OnDestroy() {
    // The entity goes before the physics world it points at; it may already be gone, hence the
    // check.
    if (GetWorld().Exists(singleton_)) GetWorld().DestroyEntity(singleton_);
    physics_.reset();
}

void PhysicsWorldHistorySystem::OnCreate() {
    // OnUpdate reads both singletons unconditionally, so it must not run before they exist.
    RequireForUpdate<NetworkTime>();
    RequireForUpdate<PhysicsWorldSingleton>();
    history_ = std::make_unique<PhysicsWorldHistory>();
    singleton_ = GetWorld().CreateEntity();
    GetWorld().SetName(singleton_, "PhysicsWorldHistorySingleton");
    GetWorld().AddComponent(singleton_, PhysicsWorldHistorySingleton{history_.get()});
}

void PhysicsWorldHistorySystem::OnUpdate() {
    const NetworkTick tick = GetWorld().GetSingleton<NetworkTime>().ServerTick;
    const PhysicsWorld* physics = GetWorld().GetSingleton<PhysicsWorldSingleton>().Physics;
    // With an invalid tick or a null physics pointer, nothing is recorded for this pass.
    if (tick.IsValid() && physics) history_->Record(tick, *physics);
}

void PhysicsWorldHistorySystem::OnDestroy() {
    if (GetWorld().Exists(singleton_)) GetWorld().DestroyEntity(singleton_);
    history_.reset();
}

void RegisterPhysicsSystems(SystemRegistry& registry) {
    // Running order comes from each Declare: the history updates after the build, so it records
    // poses just stepped.
    registry.Add<PhysicsSystemGroup>().Add<BuildPhysicsWorldSystem>().Add<PhysicsWorldHistorySystem>();
}

}  // namespace bm
