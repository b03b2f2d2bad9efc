// Which colliders may meet: category bits a collider belongs to, the categories it collides with,
// and a group index that overrides both (same positive group always, same negative group never).
#pragma once

#include "engine/ecs/TypeDescription.h"

#include <cstdint>

namespace bm {

struct CollisionFilter {
    uint32_t BelongsTo = 0xFFFFFFFFu;
    uint32_t CollidesWith = 0xFFFFFFFFu;
    int32_t GroupIndex = 0;

    // Belongs to every category and collides with every category.
    static constexpr CollisionFilter Default() { return {0xFFFFFFFFu, 0xFFFFFFFFu, 0}; }
    // Meets nothing.
    static constexpr CollisionFilter Zero() { return {0u, 0u, 0}; }

    constexpr bool IsEmpty() const { return BelongsTo == 0 || CollidesWith == 0; }

    // Symmetric: each side's CollidesWith must take the other's BelongsTo, unless both share a
    // non-zero group, which decides alone.
    static constexpr bool IsCollisionEnabled(const CollisionFilter& a, const CollisionFilter& b) {
        if (a.GroupIndex != 0 && a.GroupIndex == b.GroupIndex) return a.GroupIndex > 0;
        return (a.BelongsTo & b.CollidesWith) != 0 && (a.CollidesWith & b.BelongsTo) != 0;
    }

    // The filter of a body made of several colliders: it meets whatever any of them meets. The
    // group survives only when every part shares it.
    static constexpr CollisionFilter CreateUnion(const CollisionFilter& a, const CollisionFilter& b) {
        return {a.BelongsTo | b.BelongsTo, a.CollidesWith | b.CollidesWith, a.GroupIndex == b.GroupIndex ? a.GroupIndex : 0};
    }

    friend constexpr bool operator==(const CollisionFilter&, const CollisionFilter&) = default;
};

BM_STRUCT(CollisionFilter, BM_FIELD(BelongsTo), BM_FIELD(CollidesWith), BM_FIELD(GroupIndex));

}  // namespace bm
