// The entity-component-system platform in one include.
//
// Overview
// --------
// Components are plain, trivially copyable structs described once, next to the type, in the
// type's namespace (for a nested type, the namespace of the outer class):
//     struct Health { float MaxHealth; float CurrentHealth; bm::Entity LastAttacker; };
//     BM_COMPONENT(Health, BM_FIELD(MaxHealth), BM_FIELD(CurrentHealth, bm::Quantize(100)),
//                  BM_FIELD(LastAttacker, bm::DontReplicate()));
//     struct MoveToClientWorld {};            BM_COMPONENT(MoveToClientWorld);           // tag
//     BM_ENABLEABLE_COMPONENT(DelayedDespawn, BM_FIELD(Timer), BM_FIELD(HasDisabledRendering));
//     BM_CLEANUP_COMPONENT(ConnectionState, BM_FIELD(Value));
//     BM_BUFFER(PlayerVisuals, BM_FIELD(PlayerVisual));                 // dynamic-buffer element
//     BM_COMPONENT_EX(Inventory, bm::Buffer(4) | bm::TypeNetFlags(1), BM_FIELD(Item));  // explicit options
//     BM_MANAGED_COMPONENT(NameTagObject);                              // class object owned by the world
// bm::Describe<T>() is the compile-time description (fields in order: name, offset, size, count,
// kind, enum flag, replication options); TypeInfoOf<T>() the runtime one with the flattened
// Entity offsets. Every field holding an Entity must be listed: remapping reads only the listed ones.
// Types register lazily on first use (TypeIndexOf<T>()); RegisterComponents<A, B...>() fixes an
// order up front. Indices differ between processes; TypeInfo::StableHash does not.
//
// World: World w("ServerWorld", WorldFlags::Game | WorldFlags::Server); World::All() lists created
// worlds in creation order; World::DefaultWorld(); w.Dispose() (systems, then entities and chunks;
// from inside the world's own update it completes when that update returns). Every world starts
// with the top-level groups, the fixed-step group and the named command-buffer systems (each of
// which owns one singleton entity).
//   entities  CreateEntity<A, B>(), CreateEntities<A, B>(n, &out), DestroyEntity, Exists, Instantiate
//             (whole LinkedEntityGroup, references remapped, Prefab stripped), CopyEntitiesFrom(other,
//             entities), SetName / GetName, Dump.
//   data      AddComponent<T>(e[, value]), RemoveComponent, HasComponent, GetComponent (const&),
//             GetComponentRW (&), SetComponent, IsEnabled / SetEnabled, AddBuffer / GetBuffer (DynamicBuffer<T>),
//             AddComponentObject / GetComponentObject (managed), GetComponentData (untyped).
//             AddComponent<T>(query) / RemoveComponent<T>(query): every matched entity at once,
//             whole chunks moving (a tag only relabels them); values, enabled bits, order kept.
//   singleton HasSingleton, GetSingleton, GetSingletonRW, SetSingleton, GetSingletonEntity,
//             GetSingletonBuffer; none or several is logged as an error and a default is returned.
//   time      Time() {DeltaTime, ElapsedTime}, FixedStepLength(), Step(dt) = AdvanceTime + Update.
//   update    Update() = UpdateInitialization(), UpdateSimulation(), UpdatePresentation().
// Prefab and Disabled tags keep entities out of default queries. Destroying an entity that has
// cleanup components strips the rest and keeps it (still Exists, still queryable by its cleanup
// components) until the last cleanup component is removed.
//
// Queries: w.CreateQuery(QueryDesc().WithAll<A>().WithAllRW<B>().WithAny<C>().WithNone<D>()
//          .WithDisabled<E>().WithPresent<F>().WithOptions(QueryOptions::IncludePrefab)),
//   or w.Query<const A, B>(). Enableable components count only when enabled (unless
//   IgnoreComponentEnabledState / WithPresent / WithDisabled). Order: archetype creation order,
//   chunk order, index in chunk.
//   q.ForEach([](Entity e, B& b, const A& a, DynamicBuffer<X> xs) {...}); also ChunkIndexInQuery /
//   EntityIndexInQuery parameters; q.ForEachChunk(ChunkView&); q.ScheduleParallel(fn),
//   q.Schedule(fn) (one worker), q.ScheduleParallelChunks(fn) -> JobHandle; CalculateEntityCount,
//   IsEmpty, ToEntityArray, ToComponentArray<T>, Matches(e). w.ForEach(fn) builds the query from fn.
//   Structural changes during an iteration are refused (logged): use a command buffer.
//   In jobs, reach other entities through GetComponentLookup<T>(world) / GetBufferLookup<T>(world).
//
// Command buffers: EntityCommandBuffer ecb; ecb.CreateEntity() / Instantiate(prefab) give deferred
// entities usable by later commands; DestroyEntity, AddComponent, SetComponent, RemoveComponent,
// AddBuffer (returns a recorder), AppendToBuffer, SetEnabled, SetName; ecb.Playback(anyWorld)
// remaps deferred entities in targets, component fields and buffer elements.
// ecb.AsParallelWriter() records from jobs with a sort key; playback is in key order.
// Named playback points: Begin/EndInitializationEntityCommandBufferSystem,
// Begin/EndSimulationEntityCommandBufferSystem (begin plays at the start of the next simulation
// update), BeginPresentationEntityCommandBufferSystem; each has a nested Singleton component with
// CreateCommandBuffer(). Derive from EntityCommandBufferSystem for more.
//
// Systems: class MySystem : public bm::SystemBase { static void Declare(bm::SystemDeclaration& d)
//   { d.InGroup<SimulationSystemGroup>().UpdateAfter<X>().OrderFirst().RunsIn(WorldFlags::Server); }
//   void OnCreate() override { RequireForUpdate<GameResources>(); } void OnUpdate() override; };
//   Steps: OnCreate, OnStartRunning, OnUpdate, OnStopRunning, OnDestroy; Enabled flag;
//   RequireForUpdate<T>() / RequireForUpdate(query) (non-empty). Without Declare: simulation group,
//   local, server and client worlds. Modules register with SystemRegistry::Add<T>() in their own
//   RegisterXxxSystems(SystemRegistry&); World::CreateSystems(registry) creates those meant for the
//   world; GetOrCreateSystem<T>() creates on demand.
//   Groups (ComponentSystemGroup) sort once from the declarations (first / normal / last, then
//   before / after, ties by name); a cycle is logged naming its systems (SortError()).
//   SetRateManager(IRateManager) decides how many passes a group runs per update and may push the
//   world time per pass (FixedStepSimulationSystemGroup uses FixedRateCatchUpManager).
//   Jobs scheduled in OnUpdate (query Schedule* calls, ScheduleJob(fn)) are complete when the update
//   returns unless KeepJobRunning(handle); a new job on a world starts after the ones still running.
//   Exceptions thrown by a system step are logged and the frame goes on.
//
// Transforms: LocalTransform, Parent, Child (buffer, maintained), PostTransformMatrix, LocalToWorld;
// TransformSystemGroup (ParentSystem, LocalToWorldSystem; register with RegisterEcsSystems) runs
// near the end of simulation. TransformOverride (or any type declared with
// bm::WriteGroup<LocalToWorld>()) keeps the systems off an entity's LocalToWorld.
// ComputeWorldTransformMatrix(world, e) walks the parent chain now.
#pragma once

#include "engine/ecs/BuiltinComponents.h"
#include "engine/ecs/ComponentLookup.h"
#include "engine/ecs/ComponentSystemGroup.h"
#include "engine/ecs/IRateManager.h"
#include "engine/ecs/FixedRateCatchUpManager.h"
#include "engine/ecs/InitializationSystemGroup.h"
#include "engine/ecs/SimulationSystemGroup.h"
#include "engine/ecs/PresentationSystemGroup.h"
#include "engine/ecs/FixedStepSimulationSystemGroup.h"
#include "engine/ecs/DynamicBuffer.h"
#include "engine/ecs/EcsRegistration.h"
#include "engine/ecs/Entity.h"
#include "engine/ecs/EntityCommandBuffer.h"
#include "engine/ecs/EntityCommandBufferSystem.h"
#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/JobHandle.h"
#include "engine/ecs/SystemBase.h"
#include "engine/ecs/TransformSystemGroup.h"
#include "engine/ecs/ParentSystem.h"
#include "engine/ecs/LocalToWorldSystem.h"
#include "engine/ecs/Transforms.h"
#include "engine/ecs/TypeDescription.h"
#include "engine/ecs/TypeRegistry.h"
#include "engine/ecs/World.h"
#include "engine/ecs/WorldFlags.h"
#include "engine/ecs/WorldTime.h"
