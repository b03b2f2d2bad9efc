// Systems: the create, start-running, update, stop-running and destroy steps, update
// requirements, and the declarations (group, order, worlds) that place a system in a world.
#pragma once

#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/Jobs.h"
#include "engine/ecs/World.h"
#include "engine/ecs/WorldFlags.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace bm {

class SystemBase;
class ComponentSystemGroup;
class SimulationSystemGroup;

struct SystemTypeInfo;

// What a system says about itself in its static Declare(SystemDeclaration&) function.
struct SystemDeclaration {
    // Null: the simulation group. NoGroup(): a top-level group that only the world updates.
    const SystemTypeInfo* Group = nullptr;
    bool TopLevel = false;
    bool First = false;
    bool Last = false;
    std::vector<const SystemTypeInfo*> Before, After, CreateBeforeList, CreateAfterList;
    WorldFlags Worlds = kDefaultSystemWorlds;

    template <typename G> SystemDeclaration& InGroup() { Group = &SystemTypeOf<G>(); return *this; }
    SystemDeclaration& NoGroup() { TopLevel = true; return *this; }
    template <typename S> SystemDeclaration& UpdateBefore() { Before.push_back(&SystemTypeOf<S>()); return *this; }
    template <typename S> SystemDeclaration& UpdateAfter() { After.push_back(&SystemTypeOf<S>()); return *this; }
    template <typename S> SystemDeclaration& CreateBefore() { CreateBeforeList.push_back(&SystemTypeOf<S>()); return *this; }
    template <typename S> SystemDeclaration& CreateAfter() { CreateAfterList.push_back(&SystemTypeOf<S>()); return *this; }
    SystemDeclaration& OrderFirst() { First = true; return *this; }
    SystemDeclaration& OrderLast() { Last = true; return *this; }
    // The worlds (by role) the system is created in: Local, Server, Client, ThinClient.
    SystemDeclaration& RunsIn(WorldFlags worlds) { Worlds = worlds; return *this; }
};

struct SystemTypeInfo {
    std::string Name;
    SystemBase* (*Create)() = nullptr;
    void (*Declare)(SystemDeclaration&) = nullptr;

    SystemDeclaration Declaration() const {
        SystemDeclaration d;
        if (Declare) Declare(d);
        return d;
    }
};

template <typename T>
const SystemTypeInfo& SystemTypeOf() {
    static const SystemTypeInfo info = [] {
        SystemTypeInfo i;
        i.Name = std::string(detail::RawTypeName<T>());
        i.Create = []() -> SystemBase* { return new T(); };
        if constexpr (requires(SystemDeclaration& d) { T::Declare(d); }) {
            i.Declare = [](SystemDeclaration& d) { T::Declare(d); };
        }
        return i;
    }();
    return info;
}

class SystemBase {
public:
    SystemBase() = default;
    virtual ~SystemBase() = default;
    SystemBase(const SystemBase&) = delete;
    SystemBase& operator=(const SystemBase&) = delete;

    virtual void OnCreate() {}
    virtual void OnStartRunning() {}
    virtual void OnUpdate() {}
    virtual void OnStopRunning() {}
    virtual void OnDestroy() {}
    virtual bool IsGroup() const { return false; }

    // Runs the update if the system is enabled and its requirements hold, with the start- and
    // stop-running steps on the transitions. Jobs it scheduled are complete when this returns,
    // except those it kept with KeepJobRunning.
    void Update();

    World& GetWorld() const { return *world_; }
    const std::string& Name() const { return type_->Name; }
    const SystemTypeInfo& Type() const { return *type_; }
    const SystemDeclaration& Declaration() const { return declaration_; }
    ComponentSystemGroup* ParentGroup() const { return parent_; }
    bool IsRunning() const { return running_; }
    const TimeData& Time() const { return world_->Time(); }
    // The global system version at this system's last update: a chunk changed since then when
    // its change version is newer.
    uint32_t LastSystemVersion() const { return lastVersion_; }
    // Wall time spent in this system's updates (a group's includes its members) while the world
    // times its systems; for profiling a running server.
    int64_t TimedNanoseconds() const { return timedNanoseconds_; }
    uint64_t TimedUpdates() const { return timedUpdates_; }
    void ResetTiming() {
        timedNanoseconds_ = 0;
        timedUpdates_ = 0;
    }

    bool Enabled = true;

    // The system updates only while every requirement holds: exactly one entity has the singleton
    // type T, or the query is not empty.
    template <typename T>
    void RequireForUpdate() { requireSingletons_.push_back(TypeIndexOf<T>()); }
    void RequireForUpdate(const EntityQuery& query) { requireQueries_.push_back(query); }
    bool ShouldRunSystem() const;

    EntityQuery GetEntityQuery(const QueryDesc& desc) { return world_->CreateQuery(desc); }
    template <typename... T>
    EntityQuery Query() { return world_->template Query<T...>(); }

    // One job on a worker; like query jobs it is complete when this update returns unless kept.
    JobHandle ScheduleJob(std::function<void()> work, JobHandle dependsOn = {}) {
        JobHandle handle = Jobs::Schedule(std::move(work), dependsOn);
        world_->TrackJob(handle);
        return handle;
    }

    // The job stays running after this update returns; it is completed at the world's next sync
    // point (a structural change, a command-buffer playback) or before this system's next update.
    void KeepJobRunning(const JobHandle& handle);

private:
    friend class World;
    friend class ComponentSystemGroup;
    World* world_ = nullptr;
    const SystemTypeInfo* type_ = nullptr;
    SystemDeclaration declaration_;
    ComponentSystemGroup* parent_ = nullptr;
    bool running_ = false;
    bool created_ = false;
    uint32_t lastVersion_ = 0;
    int64_t timedNanoseconds_ = 0;
    uint64_t timedUpdates_ = 0;
    std::vector<TypeIndex> requireSingletons_;
    std::vector<EntityQuery> requireQueries_;
    std::vector<JobHandle> kept_;
};

// A module lists its systems here; World::CreateSystems picks those meant for the world.
class SystemRegistry {
public:
    template <typename T>
    SystemRegistry& Add() {
        Add(SystemTypeOf<T>());
        return *this;
    }
    void Add(const SystemTypeInfo& type);
    const std::vector<const SystemTypeInfo*>& Types() const { return types_; }

private:
    std::vector<const SystemTypeInfo*> types_;
};

}  // namespace bm
