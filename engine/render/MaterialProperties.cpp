// The per-draw property override block.
#include "engine/render/MaterialProperties.h"

namespace bm {

// Keeps overrides in the first count_ slots of a fixed array and finds them by linear search. Set
// looks for the id before testing for space, so a full block still accepts new values for ids it
// holds.
bool MaterialPropertyBlock::Set(PropertyId id, const float4& value) {
    for (size_t i = 0; i < count_; ++i) {
        if (entries_[i].Id == id) {
            entries_[i].Value = value;
            return true;
        }
    }
    if (count_ == Capacity) return false;
    entries_[count_++] = Entry{id, value};
    return true;
}

bool MaterialPropertyBlock::Remove(PropertyId id) {
    for (size_t i = 0; i < count_; ++i) {
        if (entries_[i].Id == id) {
            // The last entry fills the gap, so order is not kept.
            entries_[i] = entries_[--count_];
            return true;
        }
    }
    return false;
}

std::optional<float4> MaterialPropertyBlock::Find(PropertyId id) const {
    for (size_t i = 0; i < count_; ++i) {
        if (entries_[i].Id == id) return entries_[i].Value;
    }
    return std::nullopt;
}

}  // namespace bm
