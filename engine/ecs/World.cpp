// A world's list, lifetime, clock, root groups, jobs and systems; its entity storage is in
// WorldArchetypes.cpp, WorldChunks.cpp, WorldEntities.cpp and WorldQueries.cpp.
#include "engine/ecs/World.h"

#include "engine/ecs/BeginInitializationEntityCommandBufferSystem.h"
#include "engine/ecs/BeginPresentationEntityCommandBufferSystem.h"
#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/ComponentSystemGroup.h"
#include "engine/ecs/InitializationSystemGroup.h"
#include "engine/ecs/SimulationSystemGroup.h"
#include "engine/ecs/PresentationSystemGroup.h"
#include "engine/ecs/FixedStepSimulationSystemGroup.h"
#include "engine/ecs/EndInitializationEntityCommandBufferSystem.h"
#include "engine/ecs/EndSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/SystemBase.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

namespace bm {

namespace {

// Runs a world from construction to disposal: it builds the root groups, steps the clock, updates
// the roots in order, tracks scheduled jobs and creates systems. GetOrCreateSystem is the path by
// which systems enter a world; it attaches each one to its group, creating the group first if
// needed. The created_ flag gates updates and structural changes and is cleared as soon as
// disposal begins. Disposal asked for during an update is put off until the outermost root update
// returns. Teardown then goes from jobs to systems to entity storage, because the earlier ones may
// still use the later ones.
std::vector<World*>& WorldList() {
    static std::vector<World*> list;
    return list;
}
// Not owned. Dispose resets it when the default world goes away, so it doesn't keep pointing at a
// disposed world.
World* gDefaultWorld = nullptr;

}  // namespace

// ---- world list, lifetime, time, updates ---------------------------------------------------

World::World(std::string name, WorldFlags flags) : name_(std::move(name)), flags_(flags) {
    records_.push_back(EntityRecord{&vacant_, 0, 1});  // index 0 stays unused so Null is never live
    recordCount_ = uint32_t(records_.size());
    SyncMovesFree();
    emptyArchetype_ = GetOrCreateArchetype({});
    // Listed before any system is created, so a system's OnCreate already finds this world in
    // All().
    WorldList().push_back(this);

    // The frame's fixed structure; module systems join it through CreateSystems.
    roots_[0] = &GetOrCreateSystem<InitializationSystemGroup>();
    roots_[1] = &GetOrCreateSystem<SimulationSystemGroup>();
    // Worlds with neither role have no presentation root; UpdateRoot skips the empty slot.
    if (HasAny(Roles(), WorldFlags::Local | WorldFlags::Client)) roots_[2] = &GetOrCreateSystem<PresentationSystemGroup>();
    GetOrCreateSystem<BeginInitializationEntityCommandBufferSystem>();
    GetOrCreateSystem<EndInitializationEntityCommandBufferSystem>();
    GetOrCreateSystem<BeginSimulationEntityCommandBufferSystem>();
    GetOrCreateSystem<FixedStepSimulationSystemGroup>();
    GetOrCreateSystem<EndSimulationEntityCommandBufferSystem>();
    if (roots_[2]) GetOrCreateSystem<BeginPresentationEntityCommandBufferSystem>();
}

World::~World() {
    Dispose();
    // Dispose returns early if it ran before, and only marks the work as pending inside an update.
    // Either way the teardown must be done before the members go.
    if (disposePending_) FinishDispose();
    // Chunks on the free list belong to no archetype, so DisposeEntities doesn't reach them.
    for (Chunk* chunk : freeChunks_) {
        std::free(chunk->Data);
        delete chunk;
    }
}

// A world created without any role bit counts as Local, so role checks have at least one bit to
// match.
WorldFlags World::Roles() const {
    const WorldFlags roles = flags_ & kWorldRoles;
    return roles == WorldFlags::None ? WorldFlags::Local : roles;
}

const std::vector<World*>& World::All() { return WorldList(); }
World* World::DefaultWorld() { return gDefaultWorld; }
void World::SetDefaultWorld(World* world) { gDefaultWorld = world; }

void World::Dispose() {
    // Makes a second call a no-op, including one made by a system while the world is being torn
    // down.
    if (!created_) return;
    created_ = false;
    SyncMovesFree();
    auto& list = WorldList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (gDefaultWorld == this) gDefaultWorld = nullptr;
    // Disposed from inside its own update: the systems on the stack finish first.
    if (updateDepth_ > 0) {
        disposePending_ = true;
        return;
    }
    FinishDispose();
}

void World::FinishDispose() {
    disposePending_ = false;
    // Jobs may still be working on chunk memory or system data, so they finish before either is
    // released.
    CompleteAllJobs();
    // Newest first. This pass only runs the callbacks; the objects are destroyed after it, so
    // OnDestroy can still look up other systems and the entity storage still exists.
    for (auto it = systems_.rbegin(); it != systems_.rend(); ++it) {
        SystemBase& system = **it;
        // Caught per system, so one that throws doesn't keep the rest from being shut down.
        try {
            if (system.running_) {
                system.running_ = false;
                system.OnStopRunning();
            }
            if (system.created_) system.OnDestroy();
        } catch (const std::exception& e) {
            Log::Error("[ECS] {0} failed while its world {1} was disposed: {2}", system.Name(), name_, e.what());
        }
    }
    roots_[0] = roots_[1] = roots_[2] = nullptr;
    // The map holds plain pointers into systems_, so it is emptied before the owners are.
    systemsByType_.clear();
    while (!systems_.empty()) systems_.pop_back();  // newest first
    DisposeEntities();
}

void World::DisposeEntities() {
    for (Archetype* a : archetypes_) {
        for (Chunk* chunk : a->Chunks) {
            for (int i = 0; i < chunk->Count; ++i) {
                // Buffer and managed slots are released entity by entity while the chunk data that
                // holds them is still allocated; the other slots go with the data block.
                for (const int slot : a->BufferSlots) ReleaseSlot(chunk, i, slot);
                for (const int slot : a->ManagedSlots) ReleaseSlot(chunk, i, slot);
            }
            std::free(chunk->Data);
            delete chunk;
        }
        for (ArchetypeEdge* edge : a->Edges) delete edge;
        delete a;
    }
    archetypes_.clear();
    archetypeLookup_.clear();
    emptyArchetype_ = nullptr;
    for (ArchetypeCacheEntry& entry : archetypeCache_) entry = ArchetypeCacheEntry{};
    queries_.clear();
    queryLookup_.clear();
    queryAliases_.clear();
    keyedQueries_.clear();
    singletonQueries_.clear();
    records_.clear();
    recordCount_ = 0;
    SyncMovesFree();
    freeIndices_.clear();
    names_.clear();
    liveCount_ = 0;
}

void World::AdvanceTime(float deltaTime) {
    time_.DeltaTime = deltaTime;
    // Summed in double, because adding small float steps to a large float total would lose
    // precision over a long session.
    time_.ElapsedTime += double(deltaTime);
}

void World::Step(float deltaTime) {
    // The clock moves first so that systems see the new time. Update on its own leaves the time
    // unchanged.
    AdvanceTime(deltaTime);
    Update();
}

// Each phase checks created_ again, so a world disposed during simulation skips its presentation
// phase.
void World::Update() {
    UpdateInitialization();
    UpdateSimulation();
    UpdatePresentation();
}

void World::UpdateRoot(int which) {
    if (!created_ || !roots_[which]) return;
    // Counts nested updates. If a system updates its own world again, the depth is 2 and a
    // disposal waits until the outer call brings it back to 0.
    ++updateDepth_;
    roots_[which]->Update();
    if (--updateDepth_ == 0 && disposePending_) FinishDispose();
}
void World::UpdateInitialization() { UpdateRoot(0); }
void World::UpdateSimulation() { UpdateRoot(1); }
void World::UpdatePresentation() { UpdateRoot(2); }

// ---- jobs ------------------------------------------------------------------------------------

void World::CompleteAllJobs() {
    // Completing can't schedule more work on this world, but keep the lists stable while waiting.
    std::vector<JobHandle> scheduled;
    // Swapping leaves the members empty, so the loops below walk local lists that nothing else can
    // change.
    scheduled.swap(scheduledJobs_);
    std::vector<JobHandle> kept;
    kept.swap(keptJobs_);
    SyncMovesFree();
    for (const JobHandle& h : scheduled) h.Complete();
    for (const JobHandle& h : kept) h.Complete();
}

// Combines only the handles still running; with none left the result is a default handle. Nothing
// is waited for and the lists keep their entries.
JobHandle World::OutstandingJobs() const {
    JobHandle all;
    for (const JobHandle& h : scheduledJobs_) {
        if (!h.IsCompleted()) all = JobHandle::Combine(all, h);
    }
    for (const JobHandle& h : keptJobs_) {
        if (!h.IsCompleted()) all = JobHandle::Combine(all, h);
    }
    return all;
}

bool World::CheckStructuralSlow(const char* operation) {
    // Refused before any job is waited for: adding or moving entities now could invalidate the
    // chunks the running query is walking.
    if (iterationDepth_ > 0) {
        Log::Error("[ECS] {0} in world {1} during a query iteration; record it in a command buffer instead", operation, name_);
        return false;
    }
    if (!scheduledJobs_.empty() || !keptJobs_.empty()) CompleteAllJobs();
    // False for a disposed world, so the caller must give up the change.
    return created_;
}

// ---- systems ---------------------------------------------------------------------------------

SystemBase* World::GetExistingSystem(const SystemTypeInfo& type) const {
    // Keyed by the address of the type info, so a lookup must use the same SystemTypeInfo object
    // that the system was created with.
    const auto it = systemsByType_.find(&type);
    return it == systemsByType_.end() ? nullptr : it->second;
}

namespace {

// Follows the group chain upwards: the system and each group above it must share a role with the
// world, up to a top-level one. A system without a declared group counts as a member of
// SimulationSystemGroup. The depth limit ends the walk if groups name each other in a circle.
bool AllowedIn(const SystemTypeInfo& type, WorldFlags roles, int depth = 0) {
    const SystemDeclaration d = type.Declaration();
    if (!HasAny(d.Worlds, roles)) return false;
    if (d.TopLevel || depth > 32) return true;
    return AllowedIn(d.Group ? *d.Group : SystemTypeOf<SimulationSystemGroup>(), roles, depth + 1);
}

}  // namespace

SystemBase& World::GetOrCreateSystem(const SystemTypeInfo& type) {
    if (SystemBase* existing = GetExistingSystem(type)) return *existing;
    SystemBase* system = type.Create();
    system->world_ = this;
    system->type_ = &type;
    system->declaration_ = type.Declaration();
    systems_.emplace_back(system);
    // Registered before the group is resolved and before OnCreate, since both can come back here.
    // A request for this same type then returns this object instead of creating a second one.
    systemsByType_[&type] = system;

    if (!system->declaration_.TopLevel) {
        const SystemTypeInfo& groupType = system->declaration_.Group ? *system->declaration_.Group : SystemTypeOf<SimulationSystemGroup>();
        // Checked first so that asking for one system doesn't create a group that has no place in
        // this world. The system itself is still created and returned.
        if (!AllowedIn(groupType, Roles())) {
            Log::Warning("[ECS] {0} is not updated in world {1}: its group {2} does not run there", type.Name, name_, groupType.Name);
        } else {
            // May recurse up the chain, so a newly created group has run its own OnCreate before
            // its member does.
            SystemBase& group = GetOrCreateSystem(groupType);
            if (!group.IsGroup()) {
                Log::Error("[ECS] {0} declares {1} as its group, which is not a group", type.Name, groupType.Name);
            } else {
                // The downcast relies on the IsGroup check above.
                static_cast<ComponentSystemGroup&>(group).AddSystemToUpdateList(*system);
            }
        }
    }
    // Set before OnCreate, so a system whose create step throws still gets OnDestroy at disposal.
    // It also stays registered and in its group's update list.
    system->created_ = true;
    try {
        system->OnCreate();
    } catch (const std::exception& e) {
        Log::Error("[ECS] {0} failed in its create step in world {1}: {2}", type.Name, name_, e.what());
    }
    return *system;
}

// Sorts the allowed, not yet created systems by their create-order constraints, then creates them.
// Each constraint is an edge in after, and incoming counts what a system still waits for.
void World::CreateSystems(const SystemRegistry& registry) {
    std::vector<const SystemTypeInfo*> candidates;
    for (const SystemTypeInfo* type : registry.Types()) {
        if (GetExistingSystem(*type) || !AllowedIn(*type, Roles())) continue;
        if (std::find(candidates.begin(), candidates.end(), type) == candidates.end()) candidates.push_back(type);
    }
    // Create order: registration order, adjusted by CreateBefore / CreateAfter.
    const size_t n = candidates.size();
    std::vector<std::vector<size_t>> after(n);
    std::vector<int> incoming(n, 0);
    auto indexOf = [&](const SystemTypeInfo* t) -> size_t {
        // Gives n for a type that is not a candidate. The j < n tests below then drop constraints
        // on systems that already exist or are not allowed here.
        return size_t(std::find(candidates.begin(), candidates.end(), t) - candidates.begin());
    };
    for (size_t i = 0; i < n; ++i) {
        const SystemDeclaration d = candidates[i]->Declaration();
        for (const SystemTypeInfo* other : d.CreateBeforeList) {
            const size_t j = indexOf(other);
            if (j < n) {
                after[i].push_back(j);
                ++incoming[j];
            }
        }
        for (const SystemTypeInfo* other : d.CreateAfterList) {
            const size_t j = indexOf(other);
            if (j < n) {
                after[j].push_back(i);
                ++incoming[i];
            }
        }
    }
    std::vector<size_t> order;
    std::vector<bool> done(n, false);
    while (order.size() < n) {
        size_t pick = n;
        // Restarts from the front each time, so the earliest registered system that is ready wins.
        // For A, B, C where A must come after C, B is picked first, then C, then A.
        for (size_t i = 0; i < n; ++i) {
            if (!done[i] && incoming[i] == 0) {
                pick = i;
                break;
            }
        }
        // Nothing is ready, so the rest contain a cycle. Systems that merely wait on the cycle are
        // listed and appended too; those already ordered keep their place.
        if (pick == n) {
            std::string names;
            for (size_t i = 0; i < n; ++i) {
                if (!done[i]) names += (names.empty() ? "" : ", ") + candidates[i]->Name;
            }
            Log::Error("[ECS] Create-order cycle among {0}; creating them in registration order", names);
            for (size_t i = 0; i < n; ++i) {
                if (!done[i]) {
                    done[i] = true;
                    order.push_back(i);
                }
            }
            break;
        }
        done[pick] = true;
        order.push_back(pick);
        for (const size_t j : after[pick]) --incoming[j];
    }
    // A system may already exist by its turn, as another one's group or through an OnCreate, and
    // is then left as it is.
    for (const size_t i : order) GetOrCreateSystem(*candidates[i]);
}

}  // namespace bm
