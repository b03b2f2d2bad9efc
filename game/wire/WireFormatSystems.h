// Everything a client or server world needs to speak the game's wire format: the RPC request
// systems (in their id order), the input command systems and the snapshot serializer
// registration. World creation adds these to the registry it creates the world's systems from.
#pragma once

#include "engine/ecs/SystemBase.h"

namespace game {

void RegisterWireFormatSystems(bm::SystemRegistry& registry);

}  // namespace game
