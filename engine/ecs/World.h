// A world: its entities and their components in archetype chunks, its queries, its systems in
// groups, and its clock. Worlds are named, carry role flags and are listed process-wide in
// creation order. Everything here is main-thread only unless a method says otherwise.
#pragma once

#include "engine/core/Log.h"
#include "engine/ecs/Archetype.h"
#include "engine/ecs/BuiltinComponents.h"
#include "engine/ecs/DynamicBuffer.h"
#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/JobHandle.h"
#include "engine/ecs/WorldFlags.h"
#include "engine/ecs/WorldTime.h"

#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace bm {

class SystemBase;
class SystemRegistry;
struct SystemTypeInfo;
class ComponentSystemGroup;

template <typename T>
const SystemTypeInfo& SystemTypeOf();

struct EntityRecord {
    Chunk* Where = nullptr;
    int32_t IndexInChunk = 0;
    int32_t Version = 1;
};

namespace detail {
struct FastMoves;
}

class World {
public:
    World(std::string name, WorldFlags flags = WorldFlags::Game | WorldFlags::Local);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // ---- the world itself ------------------------------------------------------------------
    const std::string& Name() const { return name_; }
    WorldFlags Flags() const { return flags_; }
    // The role flags used to pick systems; a world without role flags counts as a local one.
    WorldFlags Roles() const;
    bool IsCreated() const { return created_; }
    // Destroys the systems (stop-running and destroy steps, newest first), then every entity and
    // chunk, and takes the world out of the process list. The object stays valid but empty.
    // Called from inside the world's own update, it takes effect when that update returns.
    void Dispose();

    // Every created world, in creation order.
    static const std::vector<World*>& All();
    static World* DefaultWorld();
    static void SetDefaultWorld(World* world);

    // ---- time ---------------------------------------------------------------------------------
    const TimeData& Time() const { return timeStack_.empty() ? time_ : timeStack_.back(); }
    void SetTime(const TimeData& time) { time_ = time; }
    void PushTime(const TimeData& time) { timeStack_.push_back(time); }
    void PopTime() {
        if (!timeStack_.empty()) timeStack_.pop_back();
    }
    float FixedStepLength() const { return fixedStepLength_; }
    void SetFixedStepLength(float seconds) { fixedStepLength_ = seconds > 0.0f ? seconds : fixedStepLength_; }

    // ---- updating ---------------------------------------------------------------------------
    // Initialization, simulation and presentation, in that order, at the current time.
    void Update();
    void UpdateInitialization();
    void UpdateSimulation();
    void UpdatePresentation();
    // Advances the clock by `deltaTime` and runs Update: the fixed-step loop of tests and servers.
    void Step(float deltaTime);
    void AdvanceTime(float deltaTime);

    // ---- systems ------------------------------------------------------------------------------
    // Creates every registered system whose worlds include this world's role, puts each into its
    // group and runs their create steps in create-order.
    void CreateSystems(const SystemRegistry& registry);
    template <typename T>
    T& GetOrCreateSystem() {
        return static_cast<T&>(GetOrCreateSystem(SystemTypeOf<T>()));
    }
    template <typename T>
    T* GetExistingSystem() const {
        return static_cast<T*>(GetExistingSystem(SystemTypeOf<T>()));
    }
    SystemBase& GetOrCreateSystem(const SystemTypeInfo& type);
    SystemBase* GetExistingSystem(const SystemTypeInfo& type) const;
    const std::vector<std::unique_ptr<SystemBase>>& Systems() const { return systems_; }
    // While on, every system adds the wall time of its updates up (SystemBase::TimedNanoseconds).
    void SetSystemTiming(bool on) { timeSystems_ = on; }
    bool SystemTimingEnabled() const { return timeSystems_; }
    // Bumped before every system update; chunks record it as their change version.
    // Jobs read it (lookups stamp columns with it) while the main thread bumps it.
    uint32_t GlobalSystemVersion() const { return globalVersion_.load(std::memory_order_relaxed); }
    uint32_t BumpGlobalSystemVersion() {
        const uint32_t next = GlobalSystemVersion() + 1;
        globalVersion_.store(next, std::memory_order_relaxed);
        return next;
    }

    // ---- entities -----------------------------------------------------------------------------
    Entity CreateEntity();
    Entity CreateEntity(std::span<const TypeIndex> types);
    template <typename... T>
    Entity CreateEntity() {
        const TypeIndex types[] = {TypeIndexOf<T>()..., kInvalidType};
        return CreateEntity(std::span<const TypeIndex>(types, sizeof...(T)));
    }
    // Batch creation: `count` entities with the same types, appended to `out`.
    void CreateEntities(std::span<const TypeIndex> types, int count, std::vector<Entity>* out = nullptr);
    template <typename... T>
    void CreateEntities(int count, std::vector<Entity>* out = nullptr) {
        const TypeIndex types[] = {TypeIndexOf<T>()..., kInvalidType};
        CreateEntities(std::span<const TypeIndex>(types, sizeof...(T)), count, out);
    }

    // Destroys the entity; with a LinkedEntityGroup, every member too. An entity with cleanup
    // components keeps only those until they are removed.
    void DestroyEntity(Entity entity);
    void DestroyEntities(std::span<const Entity> entities);
    void DestroyEntities(const EntityQuery& query);
    bool Exists(Entity entity) const {
        return entity.Index > 0 && size_t(entity.Index) < records_.size() &&
               records_[size_t(entity.Index)].Version == entity.Version && records_[size_t(entity.Index)].Where != &vacant_;
    }
    int EntityCount() const { return liveCount_; }

    // Copies the entity (or, with a LinkedEntityGroup, its whole group) without Prefab, and points
    // references between members at the copies.
    Entity Instantiate(Entity prefab);
    void Instantiate(Entity prefab, int count, std::vector<Entity>& out);

    // Copies entities from another world with all their components. References between copied
    // entities point at the copies; references to entities outside the set become Null.
    std::vector<Entity> CopyEntitiesFrom(World& source, std::span<const Entity> entities);

    void SetName(Entity entity, std::string_view name);
    std::string GetName(Entity entity) const;
    // One line per component with its described fields, for debugging.
    std::string Dump(Entity entity) const;

    // ---- components ---------------------------------------------------------------------------
    bool HasComponent(Entity entity, TypeIndex type) const;
    template <typename T>
    bool HasComponent(Entity entity) const { return HasComponent(entity, TypeIndexOf<T>()); }
    template <typename T>
    bool HasBuffer(Entity entity) const { return HasComponent(entity, TypeIndexOf<T>()); }

    // Adds with the type's default value; false when the entity is gone or already has it.
    // The common case (a live entity, no iteration or jobs under way, an edge with a fast plan
    // already built) goes straight to the edge's mover; everything else takes the slow path.
    // Inline, so that a loop of changes keeps the world's own state in registers between calls.
    bool AddComponent(Entity entity, TypeIndex type) {
        if (EntityRecord* record = StructuralRecord(entity)) [[likely]] {
            Chunk* const chunk = record->Where;
            if (uint32_t(type) < chunk->AddSlotCount) [[likely]] {
                const EdgeSlot& slot = chunk->AddSlots[size_t(type)];
                if (slot.Mover) [[likely]] {
                    slot.Mover(*this, *record, *slot.Edge, slot.Target, chunk);
                    return true;
                }
            }
        }
        return AddComponentSlow(entity, type);
    }
    template <typename T>
    bool AddComponent(Entity entity) { return AddComponent(entity, TypeIndexOf<T>()); }
    template <typename T>
    bool AddComponent(Entity entity, const T& value) {
        static_assert(!IsBufferType<T> && !IsManagedType<T>, "use AddBuffer / AddComponentObject");
        const bool added = AddComponent(entity, TypeIndexOf<T>());
        if constexpr (!IsTagType<T>) {
            if (Exists(entity) && HasComponent<T>(entity)) std::memcpy(static_cast<void*>(&GetComponentRW<T>(entity)), &value, sizeof(T));
        }
        return added;
    }
    bool RemoveComponent(Entity entity, TypeIndex type) {
        if (EntityRecord* record = StructuralRecord(entity)) [[likely]] {
            Chunk* const chunk = record->Where;
            if (uint32_t(type) < chunk->RemoveSlotCount) [[likely]] {
                const EdgeSlot& slot = chunk->RemoveSlots[size_t(type)];
                if (slot.Mover) [[likely]] {
                    slot.Mover(*this, *record, *slot.Edge, slot.Target, chunk);
                    return true;
                }
            }
        }
        return RemoveComponentSlow(entity, type);
    }
    template <typename T>
    bool RemoveComponent(Entity entity) { return RemoveComponent(entity, TypeIndexOf<T>()); }
    // Adds or removes a set of types in one move.
    void AddComponents(Entity entity, std::span<const TypeIndex> types);
    // The same change for every entity the query matches (default value for an added type).
    // A chunk whose entities all match changes archetype as a whole: a tag only relabels it, data
    // columns move array by array. Values, enabled bits and the order of the moved entities are
    // kept; entities that already have (or lack) the type are left alone.
    void AddComponent(const EntityQuery& query, TypeIndex type);
    template <typename T>
    void AddComponent(const EntityQuery& query) { AddComponent(query, TypeIndexOf<T>()); }
    void RemoveComponent(const EntityQuery& query, TypeIndex type);
    template <typename T>
    void RemoveComponent(const EntityQuery& query) { RemoveComponent(query, TypeIndexOf<T>()); }

    template <typename T>
    const T& GetComponent(Entity entity) const {
        static_assert(!IsBufferType<T> && !IsTagType<T>, "use GetBuffer for buffers; tags have no data");
        const void* at = ComponentPtr(entity, TypeIndexOf<T>(), false);
        return at ? *static_cast<const T*>(at) : DummyValue<T>();
    }
    template <typename T>
    T& GetComponentRW(Entity entity) {
        static_assert(!IsBufferType<T> && !IsTagType<T>, "use GetBuffer for buffers; tags have no data");
        void* at = ComponentPtr(entity, TypeIndexOf<T>(), true);
        return at ? *static_cast<T*>(at) : DummyValue<T>();
    }
    template <typename T>
    void SetComponent(Entity entity, const T& value) {
        std::memcpy(static_cast<void*>(&GetComponentRW<T>(entity)), &value, sizeof(T));
    }
    template <typename T>
    bool TryGetComponent(Entity entity, T& out) const {
        if (!HasComponent<T>(entity)) return false;
        out = GetComponent<T>(entity);
        return true;
    }
    // Untyped access for code driven by descriptions (content loading, snapshots); null when absent.
    void* GetComponentData(Entity entity, TypeIndex type, bool forWrite);

    bool IsEnabled(Entity entity, TypeIndex type) const;
    void SetEnabled(Entity entity, TypeIndex type, bool enabled);
    template <typename T>
    bool IsEnabled(Entity entity) const { return IsEnabled(entity, TypeIndexOf<T>()); }
    template <typename T>
    void SetEnabled(Entity entity, bool enabled) {
        static_assert(IsEnableableType<T>, "only enableable components have an enabled bit");
        SetEnabled(entity, TypeIndexOf<T>(), enabled);
    }

    // ---- buffers ------------------------------------------------------------------------------
    template <typename T>
    DynamicBuffer<T> AddBuffer(Entity entity) {
        static_assert(IsBufferType<T>, "declare the element with BM_BUFFER");
        AddComponent(entity, TypeIndexOf<T>());
        return GetBuffer<T>(entity);
    }
    // An empty (IsCreated() false) buffer when the entity has none, after logging it.
    template <typename T>
    DynamicBuffer<T> GetBuffer(Entity entity) {
        static_assert(IsBufferType<T>, "declare the element with BM_BUFFER");
        return DynamicBuffer<T>(GetBufferHeader(entity, TypeIndexOf<T>()));
    }
    BufferHeader* GetBufferHeader(Entity entity, TypeIndex type);

    // ---- managed components -------------------------------------------------------------------
    template <typename T>
    T& AddComponentObject(Entity entity, T value = T()) {
        static_assert(IsManagedType<T>, "declare the class with BM_MANAGED_COMPONENT");
        AddComponent(entity, TypeIndexOf<T>());
        T& object = GetComponentObject<T>(entity);
        object = std::move(value);
        return object;
    }
    template <typename T>
    T& GetComponentObject(Entity entity) {
        static_assert(IsManagedType<T>, "declare the class with BM_MANAGED_COMPONENT");
        void** slot = static_cast<void**>(ComponentPtr(entity, TypeIndexOf<T>(), true));
        if (!slot) return DummyValue<T>();
        if (!*slot) *slot = new T();
        return *static_cast<T*>(*slot);
    }

    // ---- singletons ---------------------------------------------------------------------------
    // A singleton is a type exactly one entity has (default query rules: no prefabs, no disabled
    // entities). None or several is reported as an error and a default value is handed back.
    template <typename T>
    bool HasSingleton() { return SingletonQuery(TypeIndexOf<T>()).CalculateEntityCount() == 1; }
    template <typename T>
    Entity GetSingletonEntity() { return SingletonEntity(TypeIndexOf<T>(), "GetSingletonEntity"); }
    template <typename T>
    const T& GetSingleton() { return GetSingletonRW<T>(); }
    template <typename T>
    T& GetSingletonRW() {
        static_assert(!IsBufferType<T>, "use GetSingletonBuffer");
        const Entity e = SingletonEntity(TypeIndexOf<T>(), "GetSingleton");
        if (e.IsNull()) return DummyValue<T>();
        return GetComponentRW<T>(e);
    }
    template <typename T>
    bool TryGetSingleton(T& out) {
        const EntityQuery q = SingletonQuery(TypeIndexOf<T>());
        if (q.CalculateEntityCount() != 1) return false;
        out = GetComponent<T>(q.ToEntityArray()[0]);
        return true;
    }
    // Sets the value on the one entity that has T.
    template <typename T>
    void SetSingleton(const T& value) {
        const Entity e = SingletonEntity(TypeIndexOf<T>(), "SetSingleton");
        if (!e.IsNull()) SetComponent<T>(e, value);
    }
    template <typename T>
    DynamicBuffer<T> GetSingletonBuffer() {
        const Entity e = SingletonEntity(TypeIndexOf<T>(), "GetSingletonBuffer");
        if (e.IsNull()) return {};
        return GetBuffer<T>(e);
    }
    EntityQuery SingletonQuery(TypeIndex type);

    // ---- queries ------------------------------------------------------------------------------
    // Queries live as long as the world; equal descriptions share one query.
    EntityQuery CreateQuery(const QueryDesc& desc);
    // All of T...: read for const T, read-write otherwise.
    template <typename... T>
    EntityQuery Query() {
        // Update code asks again on every update: the type list itself finds the query.
        const void* key = &QueryKey<T...>::Tag;
        if (detail::QueryData* known = FindKeyedQuery(key)) return EntityQuery(known);
        QueryDesc desc;
        (AddQueryType<T>(desc), ...);
        return KeepKeyedQuery(key, CreateQuery(desc));
    }
    // Iterates every entity that has the callback's component parameters (default query rules).
    template <typename F>
    void ForEach(F&& fn) {
        const void* key = &CallableQueryKey<std::decay_t<F>>::Tag;
        detail::QueryData* known = FindKeyedQuery(key);
        const EntityQuery query = known ? EntityQuery(known) : KeepKeyedQuery(key, CreateQuery(DescFromCallable<F>()));
        query.ForEach(std::forward<F>(fn));
    }
    template <typename F>
    static QueryDesc DescFromCallable() {
        QueryDesc desc;
        AddCallableTypes(desc, static_cast<typename detail::CallableArgs<std::decay_t<F>>::Tuple*>(nullptr));
        return desc;
    }

    // ---- jobs ---------------------------------------------------------------------------------
    // Waits for every job scheduled on this world's queries, kept ones included.
    void CompleteAllJobs();
    void TrackJob(const JobHandle& handle) {
        scheduledJobs_.push_back(handle);
        SyncMovesFree();
    }
    const std::vector<JobHandle>& ScheduledJobs() const { return scheduledJobs_; }
    // Forgets the scheduled jobs from `mark` on (a system's update has completed or kept them).
    void ForgetScheduledJobsFrom(size_t mark) {
        if (scheduledJobs_.size() > mark) scheduledJobs_.resize(mark);
        SyncMovesFree();
    }
    // Every job still outstanding on this world, as one handle; new jobs start after it.
    JobHandle OutstandingJobs() const;
    void KeepJob(const JobHandle& handle) {
        keptJobs_.push_back(handle);
        SyncMovesFree();
    }

    // ---- internals used by queries, command buffers and systems ---------------------------
    const std::vector<Archetype*>& Archetypes() const { return archetypes_; }
    const EntityRecord* Record(Entity entity) const { return Exists(entity) ? &records_[size_t(entity.Index)] : nullptr; }
    Archetype* GetOrCreateArchetype(std::span<const TypeIndex> types);
    int IterationDepth() const { return iterationDepth_; }
    void BeginIteration() {
        ++iterationDepth_;
        SyncMovesFree();
    }
    void EndIteration() {
        --iterationDepth_;
        SyncMovesFree();
    }
    ComponentSystemGroup* RootGroup(int which) const { return roots_[which]; }

private:
    // One address per type list or callback type: the key of a query whose description follows
    // from types alone.
    template <typename... T>
    struct QueryKey {
        static constexpr char Tag = 0;
    };
    template <typename F>
    struct CallableQueryKey {
        static constexpr char Tag = 0;
    };
    EntityQuery FindOrCreateQuery(const QueryDesc& desc);
    detail::QueryData* FindKeyedQuery(const void* key) const {
        const auto found = keyedQueries_.find(key);
        return found == keyedQueries_.end() ? nullptr : found->second;
    }
    EntityQuery KeepKeyedQuery(const void* key, const EntityQuery& query) {
        keyedQueries_.emplace(key, query.Data());
        return query;
    }
    template <typename T>
    static void AddQueryType(QueryDesc& desc) {
        using Bare = std::remove_cv_t<T>;
        desc.WithAll(TypeIndexOf<Bare>(), std::is_const_v<T> ? Access::Read : Access::ReadWrite);
    }
    template <typename... A>
    static void AddCallableTypes(QueryDesc& desc, std::tuple<A...>*) {
        (
            [&] {
                using P = detail::Param<A>;
                if constexpr (P::IsComponent || P::IsBuffer) desc.WithAll(P::Type(), P::Writes() ? Access::ReadWrite : Access::Read);
            }(),
            ...);
    }
    template <typename T>
    static T& DummyValue() {
        thread_local T dummy{};
        dummy = T{};
        return dummy;
    }

    void* ComponentPtr(Entity entity, TypeIndex type, bool forWrite) const;
    Entity SingletonEntity(TypeIndex type, const char* operation);
    bool CheckStructural(const char* operation) {
        if (iterationDepth_ > 0 || !scheduledJobs_.empty() || !keptJobs_.empty()) [[unlikely]] return CheckStructuralSlow(operation);
        return created_;
    }
    bool CheckStructuralSlow(const char* operation);
    // The record the entity's handle names when a structural change may go ahead without
    // completing jobs or logging; null otherwise (the slow path then decides). The record may be
    // one without an entity: its chunk is then the vacant one, whose empty edge tables send the
    // change to the slow path.
    EntityRecord* StructuralRecord(Entity entity) {
        // A negative index wraps past the end.
        if (uint32_t(entity.Index) >= freeMoveLimit_) [[unlikely]] return nullptr;
        EntityRecord& record = records_[size_t(entity.Index)];
        return record.Version == entity.Version ? &record : nullptr;
    }
    // Whether a structural change may move entities without completing jobs or being refused,
    // folded into the fast path's bounds test: kept in step with everything it stands for, and
    // with the number of records.
    void SyncMovesFree() {
        const bool movesFree = iterationDepth_ == 0 && scheduledJobs_.empty() && keptJobs_.empty() && created_;
        freeMoveLimit_ = movesFree ? recordCount_ : 0;
    }
    [[gnu::noinline]] bool AddComponentSlow(Entity entity, TypeIndex type);
    [[gnu::noinline]] bool RemoveComponentSlow(Entity entity, TypeIndex type);

    Entity AllocateEntity();
    void FreeEntity(Entity entity);
    void PlaceInArchetype(Entity entity, Archetype* archetype, bool initialize);
    // Moves an entity's data to another archetype: shared types are moved, new ones initialised,
    // dropped ones released.
    void MoveToArchetype(Entity entity, Archetype* target);
    void MoveAlong(Entity entity, const ArchetypeEdge& edge);
    void MoveRecord(EntityRecord& record, const ArchetypeEdge& edge);
    // The move for any edge, following its vectors; also the fast path's rare turns (a move that
    // fills its target chunk, empties its source chunk or must list or stamp it).
    [[gnu::noinline]] void MoveRecordByPlan(EntityRecord& record, const ArchetypeEdge& edge);
    friend struct detail::FastMoves;
    template <typename Columns>
    void MoveFast(EntityRecord& record, const ArchetypeEdge& edge, Archetype* target, Chunk* src, Columns&& columns);
    // The fast move's turn when its target has no filling chunk of the current version.
    [[gnu::noinline]] void MoveIntoNewFilling(EntityRecord& record, const ArchetypeEdge& edge, Archetype* target, Chunk* src);
    void MoveRecordFast(EntityRecord& record, const ArchetypeEdge& edge) { edge.FastMover(*this, record, edge, edge.Target, record.Where); }
    [[gnu::noinline]] Chunk* FillingChunk(Archetype* archetype);
    ArchetypeEdge& EdgeTo(Archetype* from, Archetype* to);
    Archetype* CachedArchetype(std::span<const TypeIndex> types);
    void RemoveFromChunk(Chunk* chunk, int index);
    void AfterRemoval(Chunk* chunk);
    void ChangeMatched(const EntityQuery& query, TypeIndex type, bool add, const char* operation);
    void MoveWholeChunk(Chunk* chunk, const ArchetypeEdge& edge);
    void RelabelChunk(Chunk* chunk, const ArchetypeEdge& edge);
    void DetachChunk(Chunk* chunk);
    void ReleaseSlot(Chunk* chunk, int index, int slot);
    void InitializeSlot(Chunk* chunk, int index, int slot);
    void CopySlotDeep(Chunk* dst, int dstIndex, int dstSlot, const Chunk* src, int srcIndex, int srcSlot);
    void DestroyImmediate(Entity entity);
    void DestroyOne(Entity entity);
    ArchetypeEdge& WithType(Archetype* archetype, TypeIndex type);
    ArchetypeEdge& WithoutType(Archetype* archetype, TypeIndex type);
    Archetype* CleanupTargetOf(Archetype* archetype);
    Archetype* InstantiateTargetOf(Archetype* archetype);
    Chunk* ChunkWithSpace(Archetype* archetype);
    Chunk* NewChunk(Archetype* archetype);
    void ReleaseChunk(Chunk* chunk);
    Entity CloneInto(Archetype* target, const World& source, Entity sourceEntity);
    void RemapEntityRefs(Entity entity, const std::unordered_map<Entity, Entity>& map, bool nullOthers);
    void DisposeEntities();
    void FinishDispose();
    void UpdateRoot(int which);

    std::string name_;
    WorldFlags flags_;
    bool created_ = true;
    int updateDepth_ = 0;
    bool disposePending_ = false;

    // Where every record without an entity points (Null's and freed ones): a chunk of no archetype
    // with no edges, so that a one-entity change needs no test of its own to turn such a record away.
    Chunk vacant_;
    std::vector<EntityRecord> records_;
    uint32_t recordCount_ = 0;    // records_.size()
    uint32_t freeMoveLimit_ = 0;  // recordCount_ while structural changes may move freely, else 0
    // Beside the records and the bound, so that a one-entity move reads its world in one cache line.
    std::atomic<uint32_t> globalVersion_{1};
    std::vector<int32_t> freeIndices_;
    int liveCount_ = 0;
    std::unordered_map<int32_t, std::string> names_;

    std::vector<Archetype*> archetypes_;
    std::unordered_map<uint64_t, std::vector<Archetype*>> archetypeLookup_;
    Archetype* emptyArchetype_ = nullptr;
    struct ArchetypeCacheEntry {
        uint64_t Key = 0;
        Archetype* Value = nullptr;
        std::vector<TypeIndex> Types;
    };
    ArchetypeCacheEntry archetypeCache_[64];
    std::vector<Chunk*> freeChunks_;  // released chunks of the usual size, kept with their blocks

    std::vector<std::unique_ptr<detail::QueryData>> queries_;
    std::unordered_map<size_t, std::vector<detail::QueryData*>> queryLookup_;  // by sorted description
    // Descriptions as callers built them (unsorted), so asking again skips the copy and the sort.
    std::unordered_map<size_t, std::vector<std::pair<QueryDesc, detail::QueryData*>>> queryAliases_;
    std::unordered_map<const void*, detail::QueryData*> keyedQueries_;
    std::vector<detail::QueryData*> singletonQueries_;
    int iterationDepth_ = 0;

    std::vector<std::unique_ptr<SystemBase>> systems_;
    std::unordered_map<const SystemTypeInfo*, SystemBase*> systemsByType_;
    ComponentSystemGroup* roots_[3] = {nullptr, nullptr, nullptr};
    bool timeSystems_ = false;

    TimeData time_;
    std::vector<TimeData> timeStack_;
    float fixedStepLength_ = 1.0f / 60.0f;

    std::vector<JobHandle> scheduledJobs_;
    std::vector<JobHandle> keptJobs_;
};

}  // namespace bm
