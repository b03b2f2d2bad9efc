// A world's chunks: allocation, release, and the slots of managed components and buffers.
#include "engine/ecs/World.h"

#include "engine/ecs/WorldStorage.h"

#include <cstdlib>
#include <cstring>

namespace bm {

using detail::CopyBytes;

// ---- chunks and slots ------------------------------------------------------------------------

Chunk* World::NewChunk(Archetype* archetype) {
    Chunk* chunk;
    // Only blocks of exactly kChunkSize bytes enter freeChunks_ (see ReleaseChunk), so an
    // archetype with any other ChunkBytes must not draw from it: the block would not match its
    // column layout.
    if (archetype->ChunkBytes == uint32_t(kChunkSize) && !freeChunks_.empty()) {
        // A released chunk of the usual size comes back with its block and its arrays' storage:
        // a loop that empties and fills chunks allocates nothing.
        chunk = freeChunks_.back();
        freeChunks_.pop_back();
        chunk->Count = 0;
    } else {
        chunk = new Chunk();
        // The block is kChunkSlack bytes longer than the archetype's columns need. MoveAndFill
        // counts on that tail when it reads a 12-byte value as 16 bytes at the end of the last
        // column.
        chunk->Data = static_cast<uint8_t*>(std::aligned_alloc(64, archetype->ChunkBytes + uint32_t(kChunkSlack)));
        if (!chunk->Data) std::abort();
    }
    chunk->Owner = archetype;
    chunk->SyncEdges();
    chunk->Capacity = archetype->Capacity;
    chunk->IndexInArchetype = int(archetype->Chunks.size());
    chunk->ChangeVersions.assign(archetype->Types.size(), GlobalSystemVersion());
    chunk->Listing.StampedVersion = GlobalSystemVersion();
    // Every bit starts cleared, also on a reused chunk. Two enableable types with Words = 2 take 4
    // words here. InitializeSlot or a copy sets the bits of a row once it is taken.
    chunk->EnabledBits.assign(size_t(archetype->EnableableCount) * size_t(archetype->Words), 0);
    chunk->Listing.InFreeList = true;
    archetype->Chunks.push_back(chunk);
    archetype->PushWithSpace(chunk);
    return chunk;
}

// Unlinks the chunk from its owner's two lists but leaves Owner, the block and the entity records
// alone. ReleaseChunk and RelabelChunk both build on it.
void World::DetachChunk(Chunk* chunk) {
    Archetype* a = chunk->Owner;
    // The archetype's last chunk takes the leaving one's place, like an entity within a chunk.
    Chunk* last = a->Chunks.back();
    // Detaching A from {A, B, C} gives {C, B} with C at index 0. When the chunk is itself the last
    // one, it is written onto itself and then popped.
    a->Chunks[size_t(chunk->IndexInArchetype)] = last;
    last->IndexInArchetype = chunk->IndexInArchetype;
    a->Chunks.pop_back();
    if (chunk->Listing.InFreeList) {
        // InFreeList promises that the chunk is in the list, so the result is used without a test
        // for rend().
        const auto it = std::find(a->ChunksWithSpace.rbegin(), a->ChunksWithSpace.rend(), chunk);
        *it = a->ChunksWithSpace.back();
        a->PopWithSpace();
        chunk->Listing.InFreeList = false;
    }
}

// Entity values must have been released or moved away before this call, since only the block
// itself is dealt with here.
void World::ReleaseChunk(Chunk* chunk) {
    Archetype* a = chunk->Owner;
    DetachChunk(chunk);
    if (a->ChunkBytes == uint32_t(kChunkSize)) {
        chunk->Owner = nullptr;
        freeChunks_.push_back(chunk);
        return;
    }
    std::free(chunk->Data);
    delete chunk;
}

// Treats the row as raw memory and overwrites it without releasing anything, so the row must not
// own a buffer or object at this point.
void World::InitializeSlot(Chunk* chunk, int index, int slot) {
    Archetype& a = *chunk->Owner;
    const TypeInfo& info = *a.Infos[size_t(slot)];
    const uint32_t size = a.Sizes[size_t(slot)];
    // The bit comes before the size test because a type without data can still be enableable.
    if (a.EnableableIndex[size_t(slot)] >= 0) chunk->SetEnabledAt(a.EnableableIndex[size_t(slot)], index, true);
    if (size == 0) return;
    uint8_t* at = chunk->Column(slot) + size_t(index) * size;
    if (info.IsBuffer()) {
        BufferHeader::Initialize(reinterpret_cast<BufferHeader*>(at), int32_t(info.BufferCapacity));
    } else if (info.IsManaged()) {
        *reinterpret_cast<void**>(at) = info.ManagedCreate ? info.ManagedCreate() : nullptr;
    } else {
        CopyBytes(at, info.DefaultValue.data(), size);
    }
}

// Frees what a buffer or managed slot owns. Plain data owns nothing and is left as it is.
void World::ReleaseSlot(Chunk* chunk, int index, int slot) {
    Archetype& a = *chunk->Owner;
    const TypeInfo& info = *a.Infos[size_t(slot)];
    uint8_t* at = chunk->Column(slot) + size_t(index) * a.Sizes[size_t(slot)];
    if (info.IsBuffer()) {
        BufferHeader::Release(reinterpret_cast<BufferHeader*>(at), int32_t(info.BufferCapacity));
    } else if (info.IsManaged()) {
        void*& object = *reinterpret_cast<void**>(at);
        if (object) info.ManagedDestroy(object);
        // With the pointer cleared, releasing the same slot twice destroys the object once.
        object = nullptr;
    }
}

// Gives the destination row its own buffer or object instead of sharing the source's. Both slots
// must hold the same type, as size and type info come from the destination alone.
void World::CopySlotDeep(Chunk* dst, int dstIndex, int dstSlot, const Chunk* src, int srcIndex, int srcSlot) {
    Archetype& a = *dst->Owner;
    const TypeInfo& info = *a.Infos[size_t(dstSlot)];
    const uint32_t size = a.Sizes[size_t(dstSlot)];
    const int16_t dstEnable = a.EnableableIndex[size_t(dstSlot)];
    if (dstEnable >= 0) {
        // The two archetypes may number their enableable types differently, so each side looks up
        // its own index.
        dst->SetEnabledAt(dstEnable, dstIndex, src->IsEnabledAt(src->Owner->EnableableIndex[size_t(srcSlot)], srcIndex));
    }
    if (size == 0) return;
    uint8_t* to = dst->Column(dstSlot) + size_t(dstIndex) * size;
    const uint8_t* from = src->Data + src->Owner->Offsets[size_t(srcSlot)] + size_t(srcIndex) * size;
    if (info.IsBuffer()) {
        BufferHeader::CloneInto(reinterpret_cast<BufferHeader*>(to), reinterpret_cast<const BufferHeader*>(from), info.TypeSize,
                                int32_t(info.BufferCapacity));
    } else if (info.IsManaged()) {
        const void* object = *reinterpret_cast<void* const*>(from);
        void* copy = nullptr;
        // Three outcomes: a null source stays null, a cloneable object is cloned, and any other
        // object is replaced by a default one, or by null if the type has no ManagedCreate.
        if (object && info.ManagedClone) {
            copy = info.ManagedClone(object);
        } else if (object) {
            Log::Error("[ECS] {0} cannot be copied (no copy constructor); the copy gets a default one", info.Name);
            copy = info.ManagedCreate ? info.ManagedCreate() : nullptr;
        }
        *reinterpret_cast<void**>(to) = copy;
    } else {
        std::memcpy(to, from, size);
    }
}

}  // namespace bm
