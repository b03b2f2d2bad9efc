// The world roles the netcode's groups and systems run in.
#pragma once

#include "engine/ecs/WorldFlags.h"

namespace bm {

inline constexpr WorldFlags kNetWorlds = WorldFlags::Server | WorldFlags::Client | WorldFlags::ThinClient;
inline constexpr WorldFlags kClientWorlds = WorldFlags::Client | WorldFlags::ThinClient;

}  // namespace bm
