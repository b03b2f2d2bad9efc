// The send, receive and compare systems of the player's input command, registered together.
#pragma once

namespace bm {
class SystemRegistry;
}

namespace game {

// Adds the three in the netcode's command groups.
void RegisterThirdPersonPlayerInputsCommandSystems(bm::SystemRegistry& registry);

}  // namespace game
