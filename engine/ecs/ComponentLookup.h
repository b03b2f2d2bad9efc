// Random access to one component type by entity, for jobs: no sync points, no logging on the hot
// path. Writing through a lookup marks the chunk's column changed.
#pragma once

#include "engine/ecs/World.h"

namespace bm {

template <typename T>
class ComponentLookup {
public:
    ComponentLookup() = default;
    ComponentLookup(World& world, bool readOnly) : world_(&world), type_(TypeIndexOf<T>()), readOnly_(readOnly) {}

    bool HasComponent(Entity entity) const { return Slot(entity) != nullptr; }
    // Null when the entity is gone or lacks T.
    T* TryGet(Entity entity) const { return static_cast<T*>(const_cast<void*>(Slot(entity))); }
    bool TryGetComponent(Entity entity, T& out) const {
        const T* value = TryGet(entity);
        if (!value) return false;
        out = *value;
        return true;
    }
    // The entity must have T (check with HasComponent first).
    const T& operator[](Entity entity) const { return *TryGet(entity); }
    T& GetRW(Entity entity) const {
        MarkChanged(entity);
        return *TryGet(entity);
    }
    void Set(Entity entity, const T& value) const {
        if (T* at = TryGet(entity)) {
            MarkChanged(entity);
            *at = value;
        }
    }
    bool IsEnabled(Entity entity) const {
        const EntityRecord* record = world_->Record(entity);
        if (!record) return false;
        const int slot = record->Where->Owner->SlotOf(type_);
        if (slot < 0) return false;
        const int16_t e = record->Where->Owner->EnableableIndex[size_t(slot)];
        return e < 0 || record->Where->IsEnabledAtomic(e, record->IndexInChunk);
    }
    // Safe from parallel jobs: the bit is flipped atomically, so jobs flipping other entities of
    // the same chunk don't undo it. Marks the column changed like a write.
    void SetEnabled(Entity entity, bool enabled) const {
        const EntityRecord* record = world_->Record(entity);
        if (!record) return;
        const int slot = record->Where->Owner->SlotOf(type_);
        if (slot < 0) return;
        const int16_t e = record->Where->Owner->EnableableIndex[size_t(slot)];
        if (e < 0) return;
        record->Where->SetEnabledAtomic(e, record->IndexInChunk, enabled);
        if (!readOnly_) record->Where->MarkChanged(slot, world_->GlobalSystemVersion());
    }

private:
    const void* Slot(Entity entity) const {
        const EntityRecord* record = world_->Record(entity);
        if (!record) return nullptr;
        const int slot = record->Where->Owner->SlotOf(type_);
        if (slot < 0) return nullptr;
        return record->Where->Column(slot) + size_t(record->IndexInChunk) * record->Where->Owner->Sizes[size_t(slot)];
    }
    void MarkChanged(Entity entity) const {
        if (readOnly_) return;
        const EntityRecord* record = world_->Record(entity);
        if (!record) return;
        const int slot = record->Where->Owner->SlotOf(type_);
        if (slot >= 0) record->Where->MarkChanged(slot, world_->GlobalSystemVersion());
    }

    World* world_ = nullptr;
    TypeIndex type_ = kInvalidType;
    bool readOnly_ = true;
};

template <typename T>
ComponentLookup<T> GetComponentLookup(World& world, bool readOnly = false) {
    return ComponentLookup<T>(world, readOnly);
}

}  // namespace bm
