// Random access to one buffer type by entity, for jobs: no sync points, no logging on the hot
// path. Writing through a lookup marks the chunk's column changed.
#pragma once

#include "engine/ecs/DynamicBuffer.h"
#include "engine/ecs/World.h"

namespace bm {

template <typename T>
class BufferLookup {
public:
    BufferLookup() = default;
    BufferLookup(World& world, bool readOnly) : world_(&world), type_(TypeIndexOf<T>()), readOnly_(readOnly) {}

    bool HasBuffer(Entity entity) const { return Header(entity) != nullptr; }
    // IsCreated() is false when the entity is gone or has no such buffer.
    DynamicBuffer<T> operator[](Entity entity) const { return DynamicBuffer<T>(Header(entity)); }
    bool TryGetBuffer(Entity entity, DynamicBuffer<T>& out) const {
        BufferHeader* header = Header(entity);
        if (!header) return false;
        out = DynamicBuffer<T>(header);
        return true;
    }

private:
    BufferHeader* Header(Entity entity) const {
        const EntityRecord* record = world_->Record(entity);
        if (!record) return nullptr;
        const int slot = record->Where->Owner->SlotOf(type_);
        if (slot < 0) return nullptr;
        if (!readOnly_) record->Where->MarkChanged(slot, world_->GlobalSystemVersion());
        return reinterpret_cast<BufferHeader*>(record->Where->Column(slot) + size_t(record->IndexInChunk) * record->Where->Owner->Sizes[size_t(slot)]);
    }

    World* world_ = nullptr;
    TypeIndex type_ = kInvalidType;
    bool readOnly_ = true;
};

template <typename T>
BufferLookup<T> GetBufferLookup(World& world, bool readOnly = false) {
    return BufferLookup<T>(world, readOnly);
}

}  // namespace bm
