// The request systems of the game's eight RPCs. Both ends must create them in the same order,
// which RegisterRpcCommandRequestSystems fixes.
#pragma once

namespace bm {
class SystemRegistry;
}

namespace game {

// Adds the eight in their wire order (the order of their RPC ids).
void RegisterRpcCommandRequestSystems(bm::SystemRegistry& registry);

}  // namespace game
