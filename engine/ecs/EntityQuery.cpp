// Query matching (which archetypes, which entities by their enabled bits) and the untyped
// query operations.
#include "engine/ecs/EntityQuery.h"

#include "engine/core/Log.h"
#include "engine/ecs/World.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>

namespace bm {

// Keeps one entry per type in a list: a repeated request can widen Read to ReadWrite but never
// narrows it back. Only this list is searched, so the same type may still appear in two different
// lists.
void QueryDesc::Add(std::vector<ComponentRequest>& list, TypeIndex type, Access mode) {
    for (ComponentRequest& r : list) {
        if (r.Type == type) {
            if (mode == Access::ReadWrite) r.Mode = Access::ReadWrite;
            return;
        }
    }
    list.push_back(ComponentRequest{type, mode});
}

// Agrees with the defaulted operator==: equal descriptions hash alike, and the order of requests
// counts in both, so the same types added in another order make a different description.
size_t QueryDesc::Hash() const {
    size_t hash = size_t(Options) * 31u + 7u;
    int listIndex = 0;
    for (const auto* list : {&All, &Any, &None, &Disabled, &Present}) {
        // Mixing in the list's number keeps a type in All from hashing like the same type in None,
        // even when the other lists are empty.
        hash = hash * 1000003u + size_t(++listIndex);
        // Doubling the type leaves the low bit free for the mode: type 5 gives 10 for Read and 11
        // for ReadWrite.
        for (const ComponentRequest& r : *list) hash = hash * 1000003u + size_t(r.Type) * 2u + size_t(r.Mode);
    }
    return hash;
}

namespace detail {

[[noreturn]] void CheckFailed(const char* what, long long index, long long length) {
    Log::Error("[ECS] {0} {1} out of range (length {2})", what, index, length);
    // abort does not promise to flush stdio streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

// Tests only archetypes added since the last call, which relies on the world's list growing at its
// end and never being reordered. Matches therefore stays in that list's order, and query
// operations call this before they walk it.
void QueryData::Refresh() {
    const auto& archetypes = Owner->Archetypes();
    for (; ArchetypesSeen < archetypes.size(); ++ArchetypesSeen) {
        MatchedArchetype match;
        if (MatchArchetype(*archetypes[ArchetypesSeen], match)) Matches.push_back(std::move(match));
    }
}

// Decides once per archetype what its type list can settle and leaves the rest in `out` as
// enabled-bit indices for ComputeMask. On false `out` may be half filled, so the caller must
// discard it.
bool QueryData::MatchArchetype(Archetype& a, MatchedArchetype& out) const {
    const bool ignoreEnabled = HasOption(Desc.Options, QueryOptions::IgnoreComponentEnabledState);
    auto listed = [&](TypeIndex t) { return std::find(ListedTypes.begin(), ListedTypes.end(), t) != ListedTypes.end(); };
    out.Arch = &a;
    for (const ComponentRequest& r : Desc.All) {
        const int slot = a.SlotOf(r.Type);
        if (slot < 0) return false;
        if (!ignoreEnabled && a.EnableableIndex[size_t(slot)] >= 0) out.MustBeEnabled.push_back(a.EnableableIndex[size_t(slot)]);
    }
    for (const ComponentRequest& r : Desc.Present) {
        if (!a.Has(r.Type)) return false;
    }
    for (const ComponentRequest& r : Desc.Disabled) {
        const int slot = a.SlotOf(r.Type);
        // A type that has no enabled bit can never be switched off, so the archetype fails even
        // when enabled states are ignored.
        if (slot < 0 || a.EnableableIndex[size_t(slot)] < 0) return false;
        if (!ignoreEnabled) out.MustBeDisabled.push_back(a.EnableableIndex[size_t(slot)]);
    }
    for (const ComponentRequest& r : Desc.None) {
        const int slot = a.SlotOf(r.Type);
        if (slot < 0) continue;
        // Having the type rules out the whole archetype only if its bit is ignored or does not
        // exist; otherwise entities with the bit off still pass.
        if (ignoreEnabled || a.EnableableIndex[size_t(slot)] < 0) return false;
        out.MustBeDisabled.push_back(a.EnableableIndex[size_t(slot)]);
    }
    if (!Desc.Any.empty()) {
        bool present = false;
        out.AnyAlwaysTrue = false;
        for (const ComponentRequest& r : Desc.Any) {
            const int slot = a.SlotOf(r.Type);
            if (slot < 0) continue;
            present = true;
            if (ignoreEnabled || a.EnableableIndex[size_t(slot)] < 0) {
                out.AnyAlwaysTrue = true;
            } else {
                out.AnyEnabled.push_back(a.EnableableIndex[size_t(slot)]);
            }
        }
        if (!present) return false;
        // One Any type that counts for every entity settles the condition, so bits gathered from
        // the others must go or they would wrongly filter entities.
        if (out.AnyAlwaysTrue) out.AnyEnabled.clear();
    }
    // Prefab and Disabled entities are left out by default; naming the tag in any list of the
    // query lifts that, as does the matching option.
    if (a.HasPrefab && !HasOption(Desc.Options, QueryOptions::IncludePrefab) && !listed(TypeIndexOf<Prefab>())) return false;
    if (a.HasDisabled && !HasOption(Desc.Options, QueryOptions::IncludeDisabledEntities) && !listed(TypeIndexOf<Disabled>())) {
        return false;
    }
    if (HasOption(Desc.Options, QueryOptions::FilterWriteGroup)) {
        for (const ComponentRequest& r : Desc.All) {
            if (r.Mode != Access::ReadWrite) continue;
            for (size_t i = 0; i < a.Types.size(); ++i) {
                const TypeIndexFn writes = a.Infos[i]->WriteGroupOf;
                // An archetype is dropped when one of its types declares the requested read-write
                // type as its write group, unless the query names that type itself and so shows it
                // knows about it.
                if (writes && writes() == r.Type && !listed(a.Types[i])) return false;
            }
        }
    }
    out.Filtered = !out.MustBeEnabled.empty() || !out.MustBeDisabled.empty() || !out.AnyEnabled.empty();
    return true;
}

// Starts with every bit set and narrows it 64 entities at a time. The caller provides room for
// kMaxChunkWords words and must treat false as "all pass", not as an empty mask.
bool QueryData::ComputeMask(const MatchedArchetype& match, Chunk& chunk, uint64_t* mask) {
    if (!match.Filtered) return false;
    const int count = chunk.Count;
    const int words = (count + 63) >> 6;
    for (int w = 0; w < words; ++w) mask[w] = ~uint64_t(0);
    for (const int16_t e : match.MustBeEnabled) {
        const uint64_t* bits = chunk.EnabledWords(e);
        for (int w = 0; w < words; ++w) mask[w] &= LoadEnabledWord(bits + w);
    }
    for (const int16_t e : match.MustBeDisabled) {
        const uint64_t* bits = chunk.EnabledWords(e);
        for (int w = 0; w < words; ++w) mask[w] &= ~LoadEnabledWord(bits + w);
    }
    if (!match.AnyEnabled.empty()) {
        for (int w = 0; w < words; ++w) {
            uint64_t any = 0;
            for (const int16_t e : match.AnyEnabled) any |= LoadEnabledWord(chunk.EnabledWords(e) + w);
            mask[w] &= any;
        }
    }
    // Clears bits past the last entity, which the inverted words above may have set. With 70
    // entities there are two words and the second keeps 70 & 63 = 6 bits. A multiple of 64 must
    // skip this, since the shift would give 0 and wipe a full word.
    if (count & 63) mask[words - 1] &= (uint64_t(1) << (count & 63)) - 1;
    return true;
}

// Counts whole words, so bits past `count` must already be clear, as ComputeMask leaves them.
int CountBits(const uint64_t* mask, int count) {
    int n = 0;
    for (int w = 0; w < (count + 63) >> 6; ++w) n += std::popcount(mask[w]);
    return n;
}

void ReportMissingParameter(const QueryData& query, const TypeInfo& type) {
    Log::Error("[ECS] ForEach in world {0} takes {1}, which the query does not require; add it to the query", query.Owner->Name(),
               type.Name);
}

// These forwarders let the templates in the header work with World while it is only
// forward-declared there.
void BeginIteration(World* world) { world->BeginIteration(); }
void EndIteration(World* world) { world->EndIteration(); }
uint32_t CurrentVersion(const World* world) { return world->GlobalSystemVersion(); }
void TrackJob(World* world, const JobHandle& handle) { world->TrackJob(handle); }
void CompletePendingJobs(World* world) { world->CompleteAllJobs(); }
JobHandle OutstandingJobs(World* world) { return world->OutstandingJobs(); }

}  // namespace detail

int EntityQuery::ChunkPassing(const detail::MatchedArchetype& match, Chunk& chunk) {
    uint64_t mask[kMaxChunkWords];
    return detail::QueryData::ComputeMask(match, chunk, mask) ? detail::CountBits(mask, chunk.Count) : chunk.Count;
}

int EntityQuery::CalculateEntityCount() const {
    if (!data_) return 0;
    // Jobs may still be flipping enabled bits, so they finish before any are counted.
    detail::CompletePendingJobs(data_->Owner);
    data_->Refresh();
    int count = 0;
    for (const auto& match : data_->Matches) {
        for (Chunk* chunk : match.Arch->Chunks) count += ChunkPassing(match, *chunk);
    }
    return count;
}

bool EntityQuery::IsEmpty() const {
    if (!data_) return true;
    data_->Refresh();
    // Jobs never change which chunks exist, only enabled bits: those are read only once the
    // jobs that may be flipping them are done.
    bool completed = false;
    for (const auto& match : data_->Matches) {
        for (Chunk* chunk : match.Arch->Chunks) {
            // No count is read here: a listed chunk is taken to hold at least one entity.
            if (!match.Filtered) return false;
            if (!completed) {
                detail::CompletePendingJobs(data_->Owner);
                completed = true;
            }
            if (ChunkPassing(match, *chunk) > 0) return false;
        }
    }
    return true;
}

// Includes chunks whose entities are all filtered out, as ForEach's chunk index does. No enabled
// bits are read, so there is no need to wait for jobs.
int EntityQuery::CalculateChunkCount() const {
    if (!data_) return 0;
    data_->Refresh();
    int count = 0;
    for (const auto& match : data_->Matches) count += int(match.Arch->Chunks.size());
    return count;
}

std::vector<Entity> EntityQuery::ToEntityArray() const {
    std::vector<Entity> out;
    // ForEach brings the wait for jobs, the query order and the empty result for an invalid query.
    ForEach([&out](Entity e) { out.push_back(e); });
    return out;
}

bool EntityQuery::Matches(Entity entity) const {
    if (!data_) return false;
    const EntityRecord* record = data_->Owner->Record(entity);
    if (!record) return false;
    data_->Refresh();
    for (const auto& match : data_->Matches) {
        if (match.Arch != record->Where->Owner) continue;
        if (match.Filtered) detail::CompletePendingJobs(data_->Owner);  // jobs may be flipping the bits
        uint64_t mask[kMaxChunkWords];
        if (!detail::QueryData::ComputeMask(match, *record->Where, mask)) return true;
        // Entity 70 of a chunk is bit 6 of word 1.
        return (mask[record->IndexInChunk >> 6] >> (record->IndexInChunk & 63)) & 1u;
    }
    return false;
}

// Callers check data_ for null first. Tasks follow query order, so a task's position serves as its
// chunk index.
std::vector<EntityQuery::ChunkTask> EntityQuery::CollectChunks(bool countEntities) const {
    std::vector<ChunkTask> tasks;
    data_->Refresh();
    int base = 0;
    for (const auto& match : data_->Matches) {
        for (Chunk* chunk : match.Arch->Chunks) {
            tasks.push_back(ChunkTask{chunk, &match, base});
            // Bases are running totals of passing entities: chunks passing 100, 30 and 8 get 0,
            // 100 and 130, letting workers number entities independently. Without countEntities
            // every base stays 0.
            if (countEntities) base += ChunkPassing(match, *chunk);
        }
    }
    return tasks;
}

}  // namespace bm
