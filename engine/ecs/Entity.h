// An entity handle: an index into its world's entity table plus a version that tells a live
// entity from an older one that used the same slot. Index 0 is never handed out, so Null is never live.
#pragma once

#include <cstdint>
#include <functional>

#include <fmt/format.h>

namespace bm {

struct Entity {
    int32_t Index = 0;
    int32_t Version = 0;

    static const Entity Null;

    constexpr bool IsNull() const { return Index == 0 && Version == 0; }
    // Deferred entities are made by a command buffer and only become real when it plays back.
    constexpr bool IsDeferred() const { return Index < 0; }

    friend constexpr bool operator==(Entity a, Entity b) { return a.Index == b.Index && a.Version == b.Version; }
    friend constexpr bool operator!=(Entity a, Entity b) { return !(a == b); }
    friend constexpr bool operator<(Entity a, Entity b) {
        return a.Index != b.Index ? a.Index < b.Index : a.Version < b.Version;
    }
};

inline constexpr Entity Entity::Null{};

}  // namespace bm

template <>
struct std::hash<bm::Entity> {
    size_t operator()(bm::Entity e) const noexcept {
        return std::hash<uint64_t>{}((uint64_t(uint32_t(e.Index)) << 32) | uint32_t(e.Version));
    }
};

template <>
struct fmt::formatter<bm::Entity> : fmt::formatter<std::string_view> {
    auto format(bm::Entity e, format_context& ctx) const {
        return fmt::format_to(ctx.out(), "Entity({0}:{1})", e.Index, e.Version);
    }
};
