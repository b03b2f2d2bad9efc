// Names one leaf collider inside a body: the child index of a compound, or Empty for a body made
// of a single collider.
#pragma once

#include <cstdint>

namespace bm {

struct ColliderKey {
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;

    uint32_t Value = kEmpty;

    static constexpr ColliderKey Empty() { return {}; }
    static constexpr ColliderKey Child(uint32_t index) { return {index}; }
    constexpr bool IsEmpty() const { return Value == kEmpty; }

    friend constexpr bool operator==(ColliderKey, ColliderKey) = default;
};

}  // namespace bm
