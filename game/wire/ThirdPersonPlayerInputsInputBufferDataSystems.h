// The send, receive, compare and apply systems of the player's input command, registered together.
#pragma once

namespace bm {
class SystemRegistry;
}

namespace game {

// Adds the send, receive and compare systems in the netcode's command groups, and the apply
// system that hands each simulated tick its command.
void RegisterThirdPersonPlayerInputsCommandSystems(bm::SystemRegistry& registry);

}  // namespace game
