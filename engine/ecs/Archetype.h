// Archetypes and their chunks: every entity with the same set of component types lives in the
// chunks of one archetype, 16 KiB blocks with one array per type, enabled bits per enableable type
// and a change version per type.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeRegistry.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace bm {

class World;
struct EntityRecord;

inline constexpr int kChunkSize = 16 * 1024;
// Spare bytes allocated past the end of every chunk's block, so that a move may read a value of
// its last column as a wider block.
inline constexpr int kChunkSlack = 64;
inline constexpr int kMaxChunkCapacity = 2048;
inline constexpr int kMaxChunkWords = kMaxChunkCapacity / 64;

struct Archetype;
struct ArchetypeEdge;
struct Chunk;

// `src` is the record's chunk, handed over because the caller has just read it.
using EdgeMover = void (*)(World& world, EntityRecord& record, const ArchetypeEdge& edge, Archetype* target, Chunk* src);

// A cached edge by the type it adds or removes, with its target and its fast mover beside it: a
// one-entity change finds the chunk it moves to and the code that moves it in one slot, without
// reading the edge first. One slot per half cache line, so that a slot never straddles two.
struct alignas(32) EdgeSlot {
    EdgeMover Mover = nullptr;  // the edge's fast mover; null when there is no edge or no fast plan
    ArchetypeEdge* Edge = nullptr;
    Archetype* Target = nullptr;
};

// Everything a one-entity move reads or writes of a chunk lies in its first cache line.
struct alignas(64) Chunk {
    uint8_t* Data = nullptr;
    Archetype* Owner = nullptr;
    int Count = 0;
    int Capacity = 0;
    // Side by side, so that one compare tells whether a move may leave the chunk as it is.
    struct ListingState {
        uint32_t StampedVersion = 0;  // every change version was set to this one at once
        uint32_t InFreeList = 0;      // 1 while the chunk is in its archetype's ChunksWithSpace
    };
    ListingState Listing;
    int IndexInArchetype = 0;
    // The owner's edge tables, reachable from the chunk itself (kept in step by SyncEdges).
    uint32_t AddSlotCount = 0;
    uint32_t RemoveSlotCount = 0;
    const EdgeSlot* AddSlots = nullptr;
    const EdgeSlot* RemoveSlots = nullptr;
    inline void SyncEdges();
    std::vector<uint32_t> ChangeVersions;  // one per type of the archetype
    std::vector<uint64_t> EnabledBits;     // Words words per enableable type

    Entity* Entities() { return reinterpret_cast<Entity*>(Data); }
    const Entity* Entities() const { return reinterpret_cast<const Entity*>(Data); }
    inline uint8_t* Column(int slot);
    inline uint64_t* EnabledWords(int enableableIndex);
    inline bool IsEnabledAt(int enableableIndex, int index) const;
    inline void SetEnabledAt(int enableableIndex, int index, bool enabled);
    // The forms for jobs: entities of one 64-bit word may be flipped by several workers at once,
    // and a column's change version may be stamped by several of them.
    inline bool IsEnabledAtomic(int enableableIndex, int index) const;
    inline void SetEnabledAtomic(int enableableIndex, int index, bool enabled);
    // A structural change marks every column of the chunk as changed.
    void Stamp(uint32_t version) {
        for (uint32_t& v : ChangeVersions) v = version;
        Listing.StampedVersion = version;
    }
    // Equal for two chunks in free lists stamped with one version.
    uint64_t ListingWord() const {
        static_assert(sizeof(ListingState) == sizeof(uint64_t));
        uint64_t word;
        std::memcpy(&word, &Listing, sizeof word);
        return word;
    }
    void MarkChanged(int slot, uint32_t version) { std::atomic_ref<uint32_t>(ChangeVersions[size_t(slot)]).store(version, std::memory_order_relaxed); }
};

// A word of enabled bits read while jobs may be flipping others in it.
inline uint64_t LoadEnabledWord(const uint64_t* word) { return __atomic_load_n(word, __ATOMIC_RELAXED); }

namespace detail {

// Most component values are 4 to 16 bytes: two overlapping register moves copy any of those
// sizes without a call or a branch per size. Source and destination never overlap.
inline void CopyBytes(uint8_t* to, const uint8_t* from, uint32_t size) {
    if (size - 8u <= 8u) {
        uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + size - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + size - 8, &tail, 8);
    } else if (size - 4u < 4u) {
        uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + size - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + size - 4, &tail, 4);
    } else {
        std::memcpy(to, from, size);
    }
}

// The largest value the fast plan of an edge copies (CopyValue covers every size up to it).
inline constexpr uint32_t kFastValueBytes = 64;

template <size_t N>
inline void CopyBlock(uint8_t* to, const uint8_t* from) {
    uint8_t block[N];
    std::memcpy(block, from, N);
    std::memcpy(to, block, N);
}
// Twelve bytes as two register moves: a 12-byte block would go through the stack.
template <>
inline void CopyBlock<12>(uint8_t* to, const uint8_t* from) {
    uint64_t head;
    uint32_t tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + 8, 4);
    std::memcpy(to, &head, 8);
    std::memcpy(to + 8, &tail, 4);
}

// CopyBytes for the values of a fast plan: 1 to kFastValueBytes bytes, in overlapping blocks and
// without a call, so that the moves around it keep their registers. Source and destination are
// the same or do not overlap (every block is read before it is written).
inline void CopyValue(uint8_t* to, const uint8_t* from, uint32_t size) {
    if (size - 8u <= 8u) [[likely]] {
        CopyBlock<8>(to, from);
        CopyBlock<8>(to + size - 8, from + size - 8);
    } else if (size - 4u < 4u) {
        CopyBlock<4>(to, from);
        CopyBlock<4>(to + size - 4, from + size - 4);
    } else if (size > 32) {
        CopyBlock<16>(to, from);
        CopyBlock<16>(to + 16, from + 16);
        CopyBlock<16>(to + size - 32, from + size - 32);
        CopyBlock<16>(to + size - 16, from + size - 16);
    } else if (size > 16) {
        CopyBlock<16>(to, from);
        CopyBlock<16>(to + size - 16, from + size - 16);
    } else if (size >= 2) {
        CopyBlock<2>(to, from);
        CopyBlock<2>(to + size - 2, from + size - 2);
    } else {
        *to = *from;
    }
}

}  // namespace detail

// A cached move from one archetype to another: where each target column comes from.
struct ArchetypeEdge {
    TypeIndex Added = kInvalidType;    // the type this edge adds, if it is an add edge
    TypeIndex Removed = kInvalidType;  // the type this edge removes, if it is a remove edge
    Archetype* Target = nullptr;
    std::vector<int16_t> FromSlot;  // per target slot: the source slot, or -1 when new
    std::vector<int16_t> Dropped;   // source slots the target lacks that own memory (buffers, managed)
    struct Copy {
        uint32_t DstOffset, SrcOffset, Size;
        bool Deep;  // a buffer or managed object: moves take it over, copies duplicate it
        int16_t DstSlot, SrcSlot;
    };
    std::vector<Copy> Copies;       // data columns both sides have
    std::vector<int16_t> NewSlots;    // target slots to initialise that need more than a default copy
    std::vector<Copy> NewDefaults;    // plain new columns: SrcOffset unused, filled from DefaultSource
    std::vector<const uint8_t*> DefaultSource;
    bool CopiesEnabledBits = false;
    // One per data column of the source, in a single pass per move: the value goes to the target
    // (unless the target drops the column) and the source chunk's last row fills its place.
    static constexpr uint32_t kNoColumn = ~0u;
    struct RowMove {
        uint32_t SrcOffset, DstOffset, Size;  // DstOffset is kNoColumn for a dropped column
    };
    std::vector<RowMove> RowMoves;
    struct EnabledMove {
        int16_t Dst, Src;  // enabled-bit arrays of the target and the source
    };
    std::vector<EnabledMove> EnabledMoves;
    // Both archetypes keep their data columns at the same places (the edge adds or removes a tag):
    // a whole chunk can change archetype without its data moving.
    bool SameLayout = false;
    // A remove edge that takes the last cleanup component off a destroyed entity.
    bool FinishesDestruction = false;

    // The same move for the common edge, as fixed arrays in the edge itself, so that moving one
    // entity follows no vector and tests no case that cannot arise: both archetypes hold only
    // plain data (no enabled bits, no buffers or managed objects made or dropped) in at most
    // kFastColumns data columns of at most detail::kFastValueBytes bytes each (the entity column
    // is moved apart from these). The edge does not finish a destruction either.
    static constexpr int kFastColumns = 8;
    struct FastColumn {
        uint32_t Src, Dst;  // column offsets; Dst is unused for a dropped column
    };
    struct FastDefault {
        uint32_t Dst;
        const uint8_t* Value;
    };
    // The plan is a list of runs, each of one kind (kept columns: value to the target and the
    // source's last row into its place; dropped columns: the last row only; new columns: the
    // default value) and one value size (4, 8, 12, 16 bytes, then any other), so that one jump
    // picks a loop whose copies have a size known when compiling.
    static constexpr int kSizeClasses = 5;
    enum FastKind : uint8_t { kKept = 0, kDropped = 1, kNew = 2 };
    static constexpr uint8_t SizeClassOf(uint32_t size) { return size == 4 ? 0 : size == 8 ? 1 : size == 12 ? 2 : size == 16 ? 3 : 4; }
    struct FastRun {
        uint8_t Op;     // kind * kSizeClasses + size class
        uint8_t Count;  // an "any other" size class holds one column per run
        uint16_t Size;
    };
    static constexpr int kFastRuns = 2 * kFastColumns;  // a run holds one column or more
    bool Fast = false;
    uint8_t FastRunCount = 0;
    FastRun FastRuns[kFastRuns];
    // The whole move of one entity along a fast edge (null when the edge has no fast plan). The
    // common plans (kept columns of 4, 8, 12 and 16 bytes only, and at most one dropped or new
    // column beside them) have a mover made for their shape, which copies without stepping
    // through the runs; KeptCounts are its kept column counts, ExtraCount the size of the run of
    // dropped or new columns. Other plans step through the runs.
    using Mover = EdgeMover;
    Mover FastMover = nullptr;
    uint8_t KeptCounts[4] = {};
    uint8_t ExtraCount = 0;
    FastColumn FastColumns[kFastColumns];  // every data column of the source, in run order
    FastDefault FastDefaults[kFastColumns];  // every new plain column, in run order
    // The default value of the one new column a shaped mover adds, kept here so that the move
    // reads it beside its plan rather than through FastDefaults' pointer. Sixteen bytes, zeroed
    // past the value, so that a 12-byte default is copied as one block.
    alignas(16) uint8_t ExtraDefault[16] = {};
};

struct Archetype {
    int Id = 0;
    std::vector<TypeIndex> Types;     // sorted
    std::vector<uint32_t> Offsets;    // start of each type's array in a chunk
    std::vector<uint32_t> Sizes;      // storage bytes per entity of each type (0 for tags)
    std::vector<int16_t> EnableableIndex;  // per slot: its enabled-bit array, or -1
    std::vector<bool> PlainSlot;           // per slot: plain data, initialised by copying the default
    struct DataColumn {
        uint32_t Offset, Size;
    };
    std::vector<DataColumn> DataColumns;   // the slots with storage
    int EnableableCount = 0;
    int Words = 0;  // 64-bit words of one enabled-bit array
    int Capacity = 0;
    uint32_t ChunkBytes = kChunkSize;

    std::vector<Chunk*> Chunks;
    std::vector<Chunk*> ChunksWithSpace;
    // The last of ChunksWithSpace (null when there is none): the chunk new entities go into,
    // kept apart so that a move reaches it with one load.
    Chunk* Filling = nullptr;

    bool HasPrefab = false;
    bool HasDisabled = false;
    bool HasCleanup = false;         // any cleanup type
    bool IsCleanupPending = false;   // carries CleanupEntity
    bool HasLinkedGroup = false;
    std::vector<int> BufferSlots;
    std::vector<int> ManagedSlots;
    std::vector<int> EntityRefSlots;  // slots whose values (or buffer elements) hold entities
    std::vector<const TypeInfo*> Infos;

    std::vector<ArchetypeEdge*> Edges;  // owned
    // Built add and remove edges by type index (empty until first used), so that a structural
    // change of one entity finds its move with one load instead of a search. Every chunk of the
    // archetype points at these tables.
    std::vector<EdgeSlot> AddSlots;
    std::vector<EdgeSlot> RemoveSlots;
    Archetype* InstantiateTarget = nullptr;  // this set without Prefab
    Archetype* CleanupTarget = nullptr;      // only the cleanup types plus CleanupEntity

    int SlotOf(TypeIndex type) const {
        const auto it = std::lower_bound(Types.begin(), Types.end(), type);
        return (it != Types.end() && *it == type) ? int(it - Types.begin()) : -1;
    }
    void PushWithSpace(Chunk* chunk) {
        ChunksWithSpace.push_back(chunk);
        Filling = chunk;
    }
    void PopWithSpace() {
        ChunksWithSpace.pop_back();
        SyncFilling();
    }
    void SyncFilling() { Filling = ChunksWithSpace.empty() ? nullptr : ChunksWithSpace.back(); }
    bool Has(TypeIndex type) const { return std::binary_search(Types.begin(), Types.end(), type); }
    ArchetypeEdge* AddEdge(TypeIndex type) const { return size_t(type) < AddSlots.size() ? AddSlots[size_t(type)].Edge : nullptr; }
    ArchetypeEdge* RemoveEdge(TypeIndex type) const { return size_t(type) < RemoveSlots.size() ? RemoveSlots[size_t(type)].Edge : nullptr; }
};

void Chunk::SyncEdges() {
    AddSlotCount = uint32_t(Owner->AddSlots.size());
    RemoveSlotCount = uint32_t(Owner->RemoveSlots.size());
    AddSlots = Owner->AddSlots.data();
    RemoveSlots = Owner->RemoveSlots.data();
}

uint8_t* Chunk::Column(int slot) { return Data + Owner->Offsets[slot]; }
uint64_t* Chunk::EnabledWords(int enableableIndex) { return EnabledBits.data() + size_t(enableableIndex) * Owner->Words; }
bool Chunk::IsEnabledAt(int enableableIndex, int index) const {
    return (EnabledBits[size_t(enableableIndex) * Owner->Words + (index >> 6)] >> (index & 63)) & 1u;
}
void Chunk::SetEnabledAt(int enableableIndex, int index, bool enabled) {
    uint64_t& word = EnabledBits[size_t(enableableIndex) * Owner->Words + (index >> 6)];
    const uint64_t bit = uint64_t(1) << (index & 63);
    word = enabled ? (word | bit) : (word & ~bit);
}
bool Chunk::IsEnabledAtomic(int enableableIndex, int index) const {
    return (LoadEnabledWord(&EnabledBits[size_t(enableableIndex) * Owner->Words + (index >> 6)]) >> (index & 63)) & 1u;
}
void Chunk::SetEnabledAtomic(int enableableIndex, int index, bool enabled) {
    std::atomic_ref<uint64_t> word(EnabledBits[size_t(enableableIndex) * Owner->Words + (index >> 6)]);
    const uint64_t bit = uint64_t(1) << (index & 63);
    if (enabled) {
        word.fetch_or(bit, std::memory_order_relaxed);
    } else {
        word.fetch_and(~bit, std::memory_order_relaxed);
    }
}

}  // namespace bm
