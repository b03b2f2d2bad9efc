// What a world is for. A system declares the worlds it runs in with the same flags.
#pragma once

#include <cstdint>

namespace bm {

enum class WorldFlags : uint32_t {
    None = 0,
    Game = 1u << 0,
    Local = 1u << 1,
    Server = 1u << 2,
    Client = 1u << 3,
    ThinClient = 1u << 4,
};

constexpr WorldFlags operator|(WorldFlags a, WorldFlags b) { return WorldFlags(uint32_t(a) | uint32_t(b)); }
constexpr WorldFlags operator&(WorldFlags a, WorldFlags b) { return WorldFlags(uint32_t(a) & uint32_t(b)); }
constexpr WorldFlags operator~(WorldFlags a) { return WorldFlags(~uint32_t(a)); }
constexpr bool HasAny(WorldFlags value, WorldFlags mask) { return (uint32_t(value) & uint32_t(mask)) != 0; }

inline constexpr WorldFlags kWorldRoles = WorldFlags::Local | WorldFlags::Server | WorldFlags::Client | WorldFlags::ThinClient;
// Where a system runs when it declares nothing: every world except thin clients.
inline constexpr WorldFlags kDefaultSystemWorlds = WorldFlags::Local | WorldFlags::Server | WorldFlags::Client;

}  // namespace bm
