// The order of stateful events by pair: entity A's index, entity B's index, collider key A, then
// collider key B. Keys compare as signed 32-bit values so the empty key (all bits set) comes
// before key 0; each step compares directly, never by subtracting, so the order stays a strict
// weak order for every key (a difference of two keys can overflow).
#pragma once

#include <cstdint>

namespace game {

namespace detail {
constexpr int Sign(int32_t a, int32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }
}  // namespace detail

// -1, 0 or 1; works for any event type with the four pair fields.
template <typename T>
constexpr int CompareStatefulEvents(const T& a, const T& b) {
    if (const int c = detail::Sign(a.EntityA.Index, b.EntityA.Index)) return c;
    if (const int c = detail::Sign(a.EntityB.Index, b.EntityB.Index)) return c;
    if (const int c = detail::Sign(int32_t(a.ColliderKeyA), int32_t(b.ColliderKeyA))) return c;
    return detail::Sign(int32_t(a.ColliderKeyB), int32_t(b.ColliderKeyB));
}

}  // namespace game
