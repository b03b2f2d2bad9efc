// A world's archetypes: lookup by type set, their layout and the edges between them.
#include "engine/ecs/World.h"

#include "engine/ecs/WorldStorage.h"

#include <algorithm>

namespace bm {

using detail::BuildEdge;

namespace {

// The result depends on the order of the types, so GetOrCreateArchetype sorts and removes
// duplicates before calling this. Different sets can still share a hash; the caller compares the
// full type lists.
uint64_t HashTypes(std::span<const TypeIndex> types) {
    uint64_t hash = 1469598103934665603ull;
    for (const TypeIndex t : types) {
        hash ^= uint64_t(uint32_t(t));
        hash *= 1099511628211ull;
    }
    return hash;
}

// Rounds up to a multiple of 16: 17 becomes 32, while 16 stays 16.
uint32_t Align16(uint32_t value) { return (value + 15u) & ~15u; }

}  // namespace

// ---- archetypes --------------------------------------------------------------------------------

Archetype* World::GetOrCreateArchetype(std::span<const TypeIndex> typesIn) {
    std::vector<TypeIndex> types(typesIn.begin(), typesIn.end());
    std::sort(types.begin(), types.end());
    types.erase(std::unique(types.begin(), types.end()), types.end());
    const uint64_t hash = HashTypes(types);
    // Indexing creates an empty bucket for a new hash, and the new archetype is pushed into that
    // same bucket at the end.
    auto& bucket = archetypeLookup_[hash];
    for (Archetype* a : bucket) {
        if (a->Types == types) return a;
    }

    auto* a = new Archetype();
    a->Id = int(archetypes_.size());
    a->Types = types;
    const TypeRegistry& registry = TypeRegistry::Instance();
    // The chunk begins with an array of Entity handles, hence the starting size and the count of
    // one array.
    uint32_t bytesPerEntity = sizeof(Entity);
    int arrays = 1;
    for (size_t i = 0; i < types.size(); ++i) {
        const TypeInfo& info = registry.Get(types[i]);
        a->Infos.push_back(&info);
        a->Sizes.push_back(info.StorageSize);
        bytesPerEntity += info.StorageSize;
        if (info.StorageSize) ++arrays;
        // Enableable types are numbered densely from 0 in type order; the others get -1, which
        // keeps this list parallel to Types.
        a->EnableableIndex.push_back(info.IsEnableable() ? int16_t(a->EnableableCount++) : int16_t(-1));
        a->PlainSlot.push_back(!info.IsEnableable() && !info.IsBuffer() && !info.IsManaged());
        if (info.IsBuffer()) a->BufferSlots.push_back(int(i));
        if (info.IsManaged()) a->ManagedSlots.push_back(int(i));
        if (info.HasEntityRefs()) a->EntityRefSlots.push_back(int(i));
        if (info.IsCleanup()) a->HasCleanup = true;
    }
    // Aligning an array's end adds at most 15 bytes, so 16 per array guarantees that the columns
    // laid out below fit. Two arrays reserve 32 bytes.
    const uint32_t padding = uint32_t(arrays) * 16u;
    int capacity = int((uint32_t(kChunkSize) - padding) / bytesPerEntity);
    // An entity too large for the usual chunk still gets room for one, in chunks with their own
    // byte size.
    if (capacity < 1) {
        capacity = 1;
        a->ChunkBytes = Align16(bytesPerEntity + padding);
    }
    a->Capacity = std::min(capacity, kMaxChunkCapacity);
    // Rounds up to whole groups of 64: a capacity of 64 gives 1, 65 gives 2.
    a->Words = (a->Capacity + 63) / 64;
    uint32_t offset = Align16(uint32_t(a->Capacity) * uint32_t(sizeof(Entity)));
    for (size_t i = 0; i < types.size(); ++i) {
        // Every type gets an offset so that slots index Offsets and Types alike. A type without
        // storage does not advance it, so it shares the offset of the next column.
        a->Offsets.push_back(offset);
        if (a->Sizes[i]) a->DataColumns.push_back(Archetype::DataColumn{offset, a->Sizes[i]});
        offset = Align16(offset + uint32_t(a->Capacity) * a->Sizes[i]);
    }
    a->HasPrefab = a->Has(TypeIndexOf<Prefab>());
    a->HasDisabled = a->Has(TypeIndexOf<Disabled>());
    a->IsCleanupPending = a->Has(TypeIndexOf<CleanupEntity>());
    a->HasLinkedGroup = a->Has(TypeIndexOf<LinkedEntityGroup>());
    archetypes_.push_back(a);
    bucket.push_back(a);
    return a;
}

// Edges are allocated singly and listed by pointer, so a returned reference survives growth of the
// list.
ArchetypeEdge& World::EdgeTo(Archetype* from, Archetype* to) {
    for (ArchetypeEdge* edge : from->Edges) {
        if (edge->Target == to) return *edge;
    }
    auto* edge = new ArchetypeEdge();
    BuildEdge(from, to, edge);
    from->Edges.push_back(edge);
    return *edge;
}

namespace {
// The table is indexed directly by type, and gaps hold default slots. Resizing may move its
// storage while chunks keep their own table pointer and count, so every chunk is synced
// afterwards. The slot copies FastMover, so later changes to the edge's mover would not reach it.
void RememberEdge(Archetype* archetype, std::vector<EdgeSlot>& table, TypeIndex type, ArchetypeEdge* edge) {
    if (size_t(type) >= table.size()) table.resize(size_t(type) + 1);
    table[size_t(type)] = EdgeSlot{edge->FastMover, edge, edge->Target};
    for (Chunk* chunk : archetype->Chunks) chunk->SyncEdges();
}
}  // namespace

// Callers check that the archetype lacks the type (and may take it).
ArchetypeEdge& World::WithType(Archetype* archetype, TypeIndex type) {
    if (ArchetypeEdge* known = archetype->AddEdge(type)) return *known;
    std::vector<TypeIndex> types = archetype->Types;
    types.push_back(type);
    ArchetypeEdge& edge = EdgeTo(archetype, GetOrCreateArchetype(types));
    edge.Added = type;
    // If the type was already there, the target is the archetype itself, and no slot is stored for
    // the inline AddComponent to follow.
    if (edge.Target != archetype) RememberEdge(archetype, archetype->AddSlots, type, &edge);
    return edge;
}

ArchetypeEdge& World::WithoutType(Archetype* archetype, TypeIndex type) {
    if (ArchetypeEdge* known = archetype->RemoveEdge(type)) return *known;
    std::vector<TypeIndex> types;
    for (const TypeIndex t : archetype->Types) {
        if (t != type) types.push_back(t);
    }
    ArchetypeEdge& edge = EdgeTo(archetype, GetOrCreateArchetype(types));
    edge.Removed = type;
    // True when an archetype holding CleanupEntity would be left with a single type, as when
    // {CleanupEntity, A} loses A.
    edge.FinishesDestruction = archetype->IsCleanupPending && edge.Target->Types.size() == 1;
    if (edge.FinishesDestruction) {  // the entity goes, it does not move
        // Must happen before RememberEdge copies the mover: a null mover in the slot sends
        // RemoveComponent down its slow path.
        edge.Fast = false;
        edge.FastMover = nullptr;
    }
    if (edge.Target != archetype) RememberEdge(archetype, archetype->RemoveSlots, type, &edge);
    return edge;
}

// A 64-entry cache in front of GetOrCreateArchetype that skips its copy and sort on a hit. The key
// follows the caller's order, so the same set in another order may take a second entry, yet both
// lead to one archetype. A colliding list simply overwrites the entry.
Archetype* World::CachedArchetype(std::span<const TypeIndex> types) {
    if (types.empty()) return emptyArchetype_;
    uint64_t key = 1469598103934665603ull;
    for (const TypeIndex t : types) key = (key ^ uint64_t(uint32_t(t))) * 1099511628211ull;
    ArchetypeCacheEntry& entry = archetypeCache_[(key ^ (key >> 29)) & 63u];
    // Equal keys do not prove equal lists, so the types are compared as well.
    if (entry.Value && entry.Key == key && entry.Types.size() == types.size()) {
        bool same = true;
        for (size_t i = 0; i < types.size(); ++i) same &= entry.Types[i] == types[i];
        if (same) return entry.Value;
    }
    entry.Key = key;
    entry.Types.assign(types.begin(), types.end());
    entry.Value = GetOrCreateArchetype(types);
    return entry.Value;
}

// Built on first use and kept: the cleanup types plus CleanupEntity. A repeated type would be
// dropped by GetOrCreateArchetype.
Archetype* World::CleanupTargetOf(Archetype* archetype) {
    if (!archetype->CleanupTarget) {
        std::vector<TypeIndex> types;
        for (size_t i = 0; i < archetype->Types.size(); ++i) {
            if (archetype->Infos[i]->IsCleanup()) types.push_back(archetype->Types[i]);
        }
        types.push_back(TypeIndexOf<CleanupEntity>());
        archetype->CleanupTarget = GetOrCreateArchetype(types);
    }
    return archetype->CleanupTarget;
}

Archetype* World::InstantiateTargetOf(Archetype* archetype) {
    if (!archetype->InstantiateTarget) {
        // Without Prefab the archetype is its own target, so copies share it; otherwise the
        // ordinary removal edge supplies the target.
        archetype->InstantiateTarget = archetype->HasPrefab ? WithoutType(archetype, TypeIndexOf<Prefab>()).Target : archetype;
    }
    return archetype->InstantiateTarget;
}

}  // namespace bm
