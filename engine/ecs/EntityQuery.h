// Queries: which entities have all / any / none of a set of component types (with read or
// read-write access), and typed iteration over them, on this thread or on the worker pool. Order is
// stable: archetype creation order, then chunk order, then index within the chunk.
#pragma once

#include "engine/ecs/Archetype.h"
#include "engine/ecs/DynamicBuffer.h"
#include "engine/ecs/JobHandle.h"
#include "engine/ecs/Jobs.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace bm {

class World;

enum class Access : uint8_t { Read, ReadWrite };

struct ComponentRequest {
    TypeIndex Type = kInvalidType;
    Access Mode = Access::Read;
    friend bool operator==(const ComponentRequest&, const ComponentRequest&) = default;
};

enum class QueryOptions : uint32_t {
    Default = 0,
    IncludeDisabledEntities = 1u << 0,  // entities tagged Disabled
    IncludePrefab = 1u << 1,            // templates tagged Prefab
    IgnoreComponentEnabledState = 1u << 2,  // enableable components count as present whether enabled or not
    FilterWriteGroup = 1u << 3,  // skip entities with a type that takes over writing a read-write type of the query
};
constexpr QueryOptions operator|(QueryOptions a, QueryOptions b) { return QueryOptions(uint32_t(a) | uint32_t(b)); }
constexpr bool HasOption(QueryOptions value, QueryOptions option) { return (uint32_t(value) & uint32_t(option)) != 0; }

class QueryDesc {
public:
    template <typename... T> QueryDesc& WithAll() { (Add(All, TypeIndexOf<T>(), Access::Read), ...); return *this; }
    template <typename... T> QueryDesc& WithAllRW() { (Add(All, TypeIndexOf<T>(), Access::ReadWrite), ...); return *this; }
    template <typename... T> QueryDesc& WithAny() { (Add(Any, TypeIndexOf<T>(), Access::Read), ...); return *this; }
    template <typename... T> QueryDesc& WithAnyRW() { (Add(Any, TypeIndexOf<T>(), Access::ReadWrite), ...); return *this; }
    template <typename... T> QueryDesc& WithNone() { (Add(None, TypeIndexOf<T>(), Access::Read), ...); return *this; }
    // Present and switched off (enableable types only).
    template <typename... T> QueryDesc& WithDisabled() { (Add(Disabled, TypeIndexOf<T>(), Access::Read), ...); return *this; }
    template <typename... T> QueryDesc& WithDisabledRW() { (Add(Disabled, TypeIndexOf<T>(), Access::ReadWrite), ...); return *this; }
    // Present, enabled or not.
    template <typename... T> QueryDesc& WithPresent() { (Add(Present, TypeIndexOf<T>(), Access::Read), ...); return *this; }
    template <typename... T> QueryDesc& WithPresentRW() { (Add(Present, TypeIndexOf<T>(), Access::ReadWrite), ...); return *this; }
    QueryDesc& WithOptions(QueryOptions options) { Options = Options | options; return *this; }

    QueryDesc& WithAll(TypeIndex type, Access mode = Access::Read) { Add(All, type, mode); return *this; }
    QueryDesc& WithAny(TypeIndex type, Access mode = Access::Read) { Add(Any, type, mode); return *this; }
    QueryDesc& WithNone(TypeIndex type) { Add(None, type, Access::Read); return *this; }

    std::vector<ComponentRequest> All, Any, None, Disabled, Present;
    QueryOptions Options = QueryOptions::Default;

    friend bool operator==(const QueryDesc&, const QueryDesc&) = default;
    size_t Hash() const;

private:
    static void Add(std::vector<ComponentRequest>& list, TypeIndex type, Access mode);
};

// Parameters a ForEach callback can take besides Entity, components and buffers.
struct ChunkIndexInQuery {
    int Value;
};
struct EntityIndexInQuery {
    int Value;
};

namespace detail {

struct MatchedArchetype {
    Archetype* Arch = nullptr;
    bool Filtered = false;  // per-entity enabled bits decide
    std::vector<int16_t> MustBeEnabled, MustBeDisabled, AnyEnabled;
    bool AnyAlwaysTrue = true;
};

struct QueryData {
    World* Owner = nullptr;
    QueryDesc Desc;
    std::vector<MatchedArchetype> Matches;
    size_t ArchetypesSeen = 0;
    std::vector<TypeIndex> ListedTypes;  // every type the query names

    void Refresh();
    bool MatchArchetype(Archetype& archetype, MatchedArchetype& out) const;
    // Fills `mask` with the entities of `chunk` that pass; false (and mask untouched) when all pass.
    static bool ComputeMask(const MatchedArchetype& match, Chunk& chunk, uint64_t* mask);
};

// Visits the set bits of a mask below `count`.
template <typename F>
inline void ForEachSetBit(const uint64_t* mask, int count, F&& visit) {
    const int words = (count + 63) >> 6;
    for (int w = 0; w < words; ++w) {
        uint64_t bits = mask[w];
        while (bits) {
            const int bit = std::countr_zero(bits);
            visit((w << 6) + bit);
            bits &= bits - 1;
        }
    }
}

int CountBits(const uint64_t* mask, int count);

void BeginIteration(World* world);
void EndIteration(World* world);

// Marks the world as iterating for its lifetime, so a throwing callback can't leave it marked.
class IterationScope {
public:
    explicit IterationScope(World* world) : world_(world) { BeginIteration(world_); }
    ~IterationScope() { EndIteration(world_); }
    IterationScope(const IterationScope&) = delete;
    IterationScope& operator=(const IterationScope&) = delete;

private:
    World* world_;
};
void ReportMissingParameter(const QueryData& query, const TypeInfo& type);
uint32_t CurrentVersion(const World* world);
void TrackJob(World* world, const JobHandle& handle);
void CompletePendingJobs(World* world);
JobHandle OutstandingJobs(World* world);

template <typename T>
struct CallableArgs : CallableArgs<decltype(&T::operator())> {};
template <typename C, typename R, typename... A>
struct CallableArgs<R (C::*)(A...) const> {
    using Tuple = std::tuple<A...>;
};
template <typename C, typename R, typename... A>
struct CallableArgs<R (C::*)(A...)> {
    using Tuple = std::tuple<A...>;
};
template <typename R, typename... A>
struct CallableArgs<R (*)(A...)> {
    using Tuple = std::tuple<A...>;
};

template <typename T>
struct IsDynamicBuffer : std::false_type {};
template <typename T>
struct IsDynamicBuffer<DynamicBuffer<T>> : std::true_type {
    using Element = T;
};

// How one ForEach parameter is fetched from a chunk.
template <typename A>
struct Param {
    using Bare = std::remove_cvref_t<A>;
    static constexpr bool IsEntity = std::is_same_v<Bare, Entity>;
    static constexpr bool IsChunkIndex = std::is_same_v<Bare, ChunkIndexInQuery>;
    static constexpr bool IsEntityIndex = std::is_same_v<Bare, EntityIndexInQuery>;
    static constexpr bool IsBuffer = IsDynamicBuffer<Bare>::value;
    static constexpr bool IsSpecial = IsEntity || IsChunkIndex || IsEntityIndex;
    static constexpr bool IsComponent = !IsSpecial && !IsBuffer;
    static_assert(IsSpecial || IsBuffer || std::is_reference_v<A>,
                  "take components by reference (T& to write, const T& to read)");

    static constexpr bool Writes() {
        if constexpr (IsBuffer) return !std::is_const_v<std::remove_reference_t<A>>;
        else if constexpr (IsComponent) return !std::is_const_v<std::remove_reference_t<A>>;
        else return false;
    }
    static TypeIndex Type() {
        if constexpr (IsBuffer) return TypeIndexOf<typename IsDynamicBuffer<Bare>::Element>();
        else if constexpr (IsComponent) return TypeIndexOf<Bare>();
        else return kInvalidType;
    }
};

struct Column {
    uint8_t* Base = nullptr;
    uint32_t Stride = 0;
};

// Warms the next chunk's columns while the current chunk runs. Chunks are separate 16 KiB blocks with
// one array per type, so every chunk starts several fresh streams the hardware prefetcher has to
// discover again, and it stops at each page boundary; a few lines per burst, spread over the current
// chunk, has the next one in cache by the time the loop reaches it.
template <size_t N>
class NextChunkPrefetch {
public:
    static constexpr int kBlock = 32;  // entities between bursts

    void Add(const uint8_t* base, size_t bytes, bool write) {
        if (!base || !bytes) return;
        Stream& s = streams_[used_++];
        s.Base = base;
        s.Misalign = uint32_t(reinterpret_cast<uintptr_t>(base) & (kLine - 1));
        s.Lines = uint32_t((s.Misalign + bytes + kLine - 1) / kLine);
        s.Write = write;
    }

    // Spreads every stream's lines evenly over `bursts` calls of Burst.
    void Plan(int bursts) {
        for (int i = 0; i < used_; ++i) {
            Stream& s = streams_[i];
            s.PerBurst = bursts > 0 ? (s.Lines + uint32_t(bursts) - 1) / uint32_t(bursts) : s.Lines;
        }
    }

    void Burst() {
        for (int i = 0; i < used_; ++i) {
            Stream& s = streams_[i];
            const uint32_t stop = std::min(s.Lines, s.Next + s.PerBurst);
            for (; s.Next < stop; ++s.Next) {
                // The first line starts at the column itself, every later one at a line boundary:
                // each address lies inside the column.
                const uint8_t* at = s.Next ? s.Base + (size_t(s.Next) * kLine - s.Misalign) : s.Base;
                if (s.Write) __builtin_prefetch(at, 1, 3);
                else __builtin_prefetch(at, 0, 3);
            }
        }
    }

private:
    static constexpr size_t kLine = 64;
    struct Stream {
        const uint8_t* Base = nullptr;
        uint32_t Misalign = 0, Lines = 0, PerBurst = 0, Next = 0;
        bool Write = false;
    };
    Stream streams_[N > 0 ? N : 1];
    int used_ = 0;
};

// The typed base pointer of one parameter's column, held in a register across the entity loop.
template <typename A>
struct Cursor {
    using P = Param<A>;
    using Bare = typename P::Bare;
    using Ptr = std::conditional_t<P::IsEntity, const Entity*,
                                   std::conditional_t<P::IsBuffer, Column,
                                                      std::conditional_t<P::IsComponent, std::remove_reference_t<A>*, int>>>;

    static Ptr Make(const Column& column) {
        if constexpr (P::IsEntity) {
            return reinterpret_cast<const Entity*>(column.Base);
        } else if constexpr (P::IsBuffer) {
            return column;
        } else if constexpr (P::IsComponent) {
            return reinterpret_cast<std::remove_reference_t<A>*>(column.Base);
        } else {
            return 0;
        }
    }

    static decltype(auto) Get(Ptr ptr, int index, int chunkIndex, int entityIndex) {
        if constexpr (P::IsEntity) {
            return ptr[index];
        } else if constexpr (P::IsChunkIndex) {
            return ChunkIndexInQuery{chunkIndex};
        } else if constexpr (P::IsEntityIndex) {
            return EntityIndexInQuery{entityIndex};
        } else if constexpr (P::IsBuffer) {
            return Bare(reinterpret_cast<BufferHeader*>(ptr.Base + size_t(index) * ptr.Stride));
        } else if constexpr (IsManagedType<Bare>) {
            // A managed column holds object pointers, not objects.
            return static_cast<A>(*static_cast<Bare*>(reinterpret_cast<void* const*>(ptr)[index]));
        } else {
            return static_cast<A>(ptr[index]);
        }
    }
};

template <typename Tuple>
struct Runner;

template <typename... A>
struct Runner<std::tuple<A...>> {
    static constexpr bool NeedsEntityIndex = (Param<A>::IsEntityIndex || ...);

    // Binds the columns of one chunk; false when the chunk lacks a type the callback asks for.
    static bool Bind(const QueryData& query, Chunk& chunk, Column* columns, uint32_t version) {
        Archetype& arch = *chunk.Owner;
        int i = 0;
        bool ok = true;
        (
            [&] {
                using P = Param<A>;
                Column& column = columns[i++];
                if constexpr (P::IsEntity) {
                    column.Base = chunk.Data;
                } else if constexpr (P::IsBuffer || P::IsComponent) {
                    const TypeIndex type = P::Type();
                    const int slot = arch.SlotOf(type);
                    if (slot < 0) {
                        if (ok) ReportMissingParameter(query, TypeRegistry::Instance().Get(type));
                        ok = false;
                        return;
                    }
                    column.Base = chunk.Column(slot);
                    column.Stride = arch.Sizes[slot];
                    if constexpr (P::Writes()) chunk.MarkChanged(slot, version);
                }
            }(),
            ...);
        return ok;
    }

    // Queues the columns `next` will bind; reads only the chunk's header and its archetype.
    static void PlanPrefetch(const Chunk& chunk, const Column* columns, const Chunk* next, NextChunkPrefetch<sizeof...(A)>& out) {
        if (!next || next->Count <= 0) return;
        const Archetype& arch = *next->Owner;
        const bool sameLayout = next->Owner == chunk.Owner;
        const size_t count = size_t(next->Count);
        int i = 0;
        (
            [&] {
                using P = Param<A>;
                const Column& column = columns[i++];
                if constexpr (P::IsEntity) {
                    out.Add(next->Data, count * sizeof(Entity), false);
                } else if constexpr (P::IsBuffer || P::IsComponent) {
                    if (sameLayout) {
                        out.Add(next->Data + (column.Base - chunk.Data), count * column.Stride, P::Writes());
                    } else {
                        const int slot = arch.SlotOf(P::Type());
                        if (slot >= 0) out.Add(next->Data + arch.Offsets[size_t(slot)], count * arch.Sizes[size_t(slot)], P::Writes());
                    }
                }
            }(),
            ...);
    }

    // `next` is the chunk the caller runs after this one, if any; its columns are prefetched.
    template <typename F, size_t... I>
    static void RunChunk(const QueryData& query, const MatchedArchetype& match, Chunk& chunk, const Chunk* next, F& fn,
                         uint32_t version, int chunkIndex, int entityBase, std::index_sequence<I...>) {
        Column columns[sizeof...(A) > 0 ? sizeof...(A) : 1];
        if (!Bind(query, chunk, columns, version)) return;
        uint64_t mask[kMaxChunkWords];
        const int count = chunk.Count;
        const std::tuple<typename Cursor<A>::Ptr...> cursors{Cursor<A>::Make(columns[I])...};
        using Prefetch = NextChunkPrefetch<sizeof...(A)>;
        Prefetch prefetch;
        PlanPrefetch(chunk, columns, next, prefetch);
        if (!QueryData::ComputeMask(match, chunk, mask)) {
            prefetch.Plan((count + Prefetch::kBlock - 1) / Prefetch::kBlock);
            for (int start = 0; start < count; start += Prefetch::kBlock) {
                prefetch.Burst();
                const int stop = std::min(start + Prefetch::kBlock, count);
                for (int index = start; index < stop; ++index) {
                    fn(Cursor<A>::Get(std::get<I>(cursors), index, chunkIndex, entityBase + index)...);
                }
            }
        } else {
            // Same visiting order as ForEachSetBit, with a burst per mask word.
            const int words = (count + 63) >> 6;
            prefetch.Plan(words);
            int n = entityBase;
            for (int w = 0; w < words; ++w) {
                prefetch.Burst();
                uint64_t bits = mask[w];
                while (bits) {
                    const int index = (w << 6) + std::countr_zero(bits);
                    bits &= bits - 1;
                    const int entityIndex = n++;
                    fn(Cursor<A>::Get(std::get<I>(cursors), index, chunkIndex, entityIndex)...);
                }
            }
        }
    }
};

}  // namespace detail

// A view of one chunk inside a chunk iteration: the entities, their component arrays and which
// of them pass the query's enabled filters.
class ChunkView {
public:
    ChunkView(Chunk& chunk, const detail::MatchedArchetype& match, uint32_t version, int indexInQuery)
        : chunk_(&chunk), match_(&match), version_(version), indexInQuery_(indexInQuery) {
        filtered_ = detail::QueryData::ComputeMask(match, chunk, mask_);
    }

    int Count() const { return chunk_->Count; }
    int IndexInQuery() const { return indexInQuery_; }
    std::span<const Entity> Entities() const { return {chunk_->Entities(), size_t(chunk_->Count)}; }
    // Whether entity `index` of the chunk passes the query (its enabled bits); all do when unfiltered.
    bool Passes(int index) const { return !filtered_ || ((mask_[index >> 6] >> (index & 63)) & 1u); }
    bool IsFiltered() const { return filtered_; }
    int PassingCount() const { return filtered_ ? detail::CountBits(mask_, chunk_->Count) : chunk_->Count; }
    template <typename F>
    void ForEachPassing(F&& visit) const {
        if (!filtered_) {
            for (int i = 0; i < chunk_->Count; ++i) visit(i);
        } else {
            detail::ForEachSetBit(mask_, chunk_->Count, visit);
        }
    }

    template <typename T>
    bool Has() const { return chunk_->Owner->Has(TypeIndexOf<T>()); }
    // Empty when the chunk lacks T.
    template <typename T>
    std::span<const T> GetComponents() const {
        const int slot = chunk_->Owner->SlotOf(TypeIndexOf<T>());
        if (slot < 0) return {};
        return {reinterpret_cast<const T*>(chunk_->Column(slot)), size_t(chunk_->Count)};
    }
    // Marks the chunk's T as changed in this system version.
    template <typename T>
    std::span<T> GetComponentsRW() const {
        const int slot = chunk_->Owner->SlotOf(TypeIndexOf<T>());
        if (slot < 0) return {};
        chunk_->MarkChanged(slot, version_);
        return {reinterpret_cast<T*>(chunk_->Column(slot)), size_t(chunk_->Count)};
    }
    template <typename T>
    DynamicBuffer<T> GetBuffer(int index) const {
        const int slot = chunk_->Owner->SlotOf(TypeIndexOf<T>());
        if (slot < 0) return {};
        chunk_->MarkChanged(slot, version_);
        return DynamicBuffer<T>(reinterpret_cast<BufferHeader*>(chunk_->Column(slot) + size_t(index) * chunk_->Owner->Sizes[slot]));
    }
    template <typename T>
    bool IsEnabled(int index) const {
        const int slot = chunk_->Owner->SlotOf(TypeIndexOf<T>());
        if (slot < 0) return false;
        const int e = chunk_->Owner->EnableableIndex[slot];
        return e < 0 || chunk_->IsEnabledAtomic(e, index);
    }
    // Changing an enabled bit is not a structural change; jobs may do it (atomically, so lookups
    // flipping other bits of the chunk at the same time keep theirs).
    template <typename T>
    void SetEnabled(int index, bool enabled) const {
        const int slot = chunk_->Owner->SlotOf(TypeIndexOf<T>());
        if (slot < 0) return;
        const int e = chunk_->Owner->EnableableIndex[slot];
        if (e >= 0) chunk_->SetEnabledAtomic(e, index, enabled);
    }
    template <typename T>
    uint32_t GetChangeVersion() const {
        const int slot = chunk_->Owner->SlotOf(TypeIndexOf<T>());
        return slot < 0 ? 0u : chunk_->ChangeVersions[slot];
    }
    // Versions wrap; a change is newer when the difference is positive as a signed number.
    template <typename T>
    bool DidChange(uint32_t sinceVersion) const {
        return int32_t(GetChangeVersion<T>() - sinceVersion) > 0;
    }

    Chunk& Raw() const { return *chunk_; }

private:
    Chunk* chunk_;
    const detail::MatchedArchetype* match_;
    uint32_t version_;
    int indexInQuery_;
    bool filtered_ = false;
    uint64_t mask_[kMaxChunkWords];
};

class EntityQuery {
public:
    EntityQuery() = default;
    explicit EntityQuery(detail::QueryData* data) : data_(data) {}

    bool IsValid() const { return data_ != nullptr; }
    World* GetWorld() const { return data_ ? data_->Owner : nullptr; }
    const QueryDesc& Desc() const { return data_->Desc; }

    int CalculateEntityCount() const;
    bool IsEmpty() const;
    int CalculateChunkCount() const;
    std::vector<Entity> ToEntityArray() const;
    bool Matches(Entity entity) const;

    template <typename T>
    std::vector<T> ToComponentArray() const {
        std::vector<T> out;
        ForEach([&out](const T& value) { out.push_back(value); });
        return out;
    }

    // fn(Entity?, T& / const T& ..., DynamicBuffer<B>..., ChunkIndexInQuery, EntityIndexInQuery), on this thread.
    template <typename F>
    void ForEach(F&& fn) const {
        using R = detail::Runner<typename detail::CallableArgs<std::decay_t<F>>::Tuple>;
        using Seq = std::make_index_sequence<std::tuple_size_v<typename detail::CallableArgs<std::decay_t<F>>::Tuple>>;
        if (!data_) return;
        detail::CompletePendingJobs(data_->Owner);
        data_->Refresh();
        const uint32_t version = detail::CurrentVersion(data_->Owner);
        const detail::IterationScope iterating(data_->Owner);
        int chunkIndex = 0, entityBase = 0;
        const auto& matches = data_->Matches;
        for (size_t m = 0; m < matches.size(); ++m) {
            const auto& match = matches[m];
            const std::vector<Chunk*>& chunks = match.Arch->Chunks;
            for (size_t c = 0; c < chunks.size(); ++c) {
                const Chunk* next = c + 1 < chunks.size() ? chunks[c + 1] : FirstChunkAfter(m);
                R::RunChunk(*data_, match, *chunks[c], next, fn, version, chunkIndex, entityBase, Seq{});
                if constexpr (R::NeedsEntityIndex) entityBase += ChunkPassing(match, *chunks[c]);
                ++chunkIndex;
            }
        }
    }

    // fn(ChunkView&) per chunk, on this thread.
    template <typename F>
    void ForEachChunk(F&& fn) const {
        if (!data_) return;
        detail::CompletePendingJobs(data_->Owner);
        data_->Refresh();
        const uint32_t version = detail::CurrentVersion(data_->Owner);
        const detail::IterationScope iterating(data_->Owner);
        int chunkIndex = 0;
        for (const auto& match : data_->Matches) {
            for (Chunk* chunk : match.Arch->Chunks) {
                ChunkView view(*chunk, match, version, chunkIndex++);
                fn(view);
            }
        }
    }

    // The callback of ForEach, with chunks spread over the workers. Structural changes must go
    // through a command buffer's parallel writer.
    template <typename F>
    JobHandle ScheduleParallel(F fn, JobHandle dependsOn = {}) const {
        using R = detail::Runner<typename detail::CallableArgs<std::decay_t<F>>::Tuple>;
        using Seq = std::make_index_sequence<std::tuple_size_v<typename detail::CallableArgs<std::decay_t<F>>::Tuple>>;
        if (!data_) return {};
        dependsOn = JobHandle::Combine(dependsOn, detail::OutstandingJobs(data_->Owner));
        auto tasks = std::make_shared<std::vector<ChunkTask>>(CollectChunks(R::NeedsEntityIndex));
        const uint32_t version = detail::CurrentVersion(data_->Owner);
        detail::QueryData* data = data_;
        JobHandle handle = Jobs::ScheduleParallelFor(
            int(tasks->size()), 1,
            [data, tasks, fn = std::move(fn), version](int begin, int end) mutable {
                for (int i = begin; i < end; ++i) {
                    const ChunkTask& t = (*tasks)[size_t(i)];
                    const Chunk* next = i + 1 < end ? (*tasks)[size_t(i) + 1].Target : nullptr;
                    R::RunChunk(*data, *t.Match, *t.Target, next, fn, version, i, t.EntityBase, Seq{});
                }
            },
            dependsOn);
        detail::TrackJob(data_->Owner, handle);
        return handle;
    }

    // The callback of ForEach on one worker, in query order.
    template <typename F>
    JobHandle Schedule(F fn, JobHandle dependsOn = {}) const {
        using R = detail::Runner<typename detail::CallableArgs<std::decay_t<F>>::Tuple>;
        using Seq = std::make_index_sequence<std::tuple_size_v<typename detail::CallableArgs<std::decay_t<F>>::Tuple>>;
        if (!data_) return {};
        dependsOn = JobHandle::Combine(dependsOn, detail::OutstandingJobs(data_->Owner));
        auto tasks = std::make_shared<std::vector<ChunkTask>>(CollectChunks(R::NeedsEntityIndex));
        const uint32_t version = detail::CurrentVersion(data_->Owner);
        detail::QueryData* data = data_;
        JobHandle handle = Jobs::Schedule(
            [data, tasks, fn = std::move(fn), version]() mutable {
                for (size_t i = 0; i < tasks->size(); ++i) {
                    const ChunkTask& t = (*tasks)[i];
                    const Chunk* next = i + 1 < tasks->size() ? (*tasks)[i + 1].Target : nullptr;
                    R::RunChunk(*data, *t.Match, *t.Target, next, fn, version, int(i), t.EntityBase, Seq{});
                }
            },
            dependsOn);
        detail::TrackJob(data_->Owner, handle);
        return handle;
    }

    // fn(ChunkView&) per chunk, spread over the workers.
    template <typename F>
    JobHandle ScheduleParallelChunks(F fn, JobHandle dependsOn = {}) const {
        if (!data_) return {};
        dependsOn = JobHandle::Combine(dependsOn, detail::OutstandingJobs(data_->Owner));
        auto tasks = std::make_shared<std::vector<ChunkTask>>(CollectChunks(false));
        const uint32_t version = detail::CurrentVersion(data_->Owner);
        JobHandle handle = Jobs::ScheduleParallelFor(
            int(tasks->size()), 1,
            [tasks, fn = std::move(fn), version](int begin, int end) mutable {
                for (int i = begin; i < end; ++i) {
                    const ChunkTask& t = (*tasks)[size_t(i)];
                    ChunkView view(*t.Target, *t.Match, version, i);
                    fn(view);
                }
            },
            dependsOn);
        detail::TrackJob(data_->Owner, handle);
        return handle;
    }

    // ScheduleParallel, then wait.
    template <typename F>
    void RunParallel(F fn) const {
        ScheduleParallel(std::move(fn)).Complete();
    }

    detail::QueryData* Data() const { return data_; }

private:
    struct ChunkTask {
        Chunk* Target;
        const detail::MatchedArchetype* Match;
        int EntityBase;
    };
    std::vector<ChunkTask> CollectChunks(bool countEntities) const;
    static int ChunkPassing(const detail::MatchedArchetype& match, Chunk& chunk);
    // The first chunk of a matched archetype after match `m`, or null.
    const Chunk* FirstChunkAfter(size_t m) const {
        for (size_t k = m + 1; k < data_->Matches.size(); ++k) {
            if (!data_->Matches[k].Arch->Chunks.empty()) return data_->Matches[k].Arch->Chunks.front();
        }
        return nullptr;
    }

    detail::QueryData* data_ = nullptr;
};

}  // namespace bm
