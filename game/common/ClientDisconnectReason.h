// Why the player left a match; kept by the menus, which pass it to their disconnect flow.
#pragma once

#include <cstdint>

namespace game {

enum class ClientDisconnectReason : int32_t {
    None = 0,
    ClientDisconnectedFromServer = 1,
    ClientQuitTheGame = 2,
    ClientGotKilled = 3,
    ClientQuitTheGame_FromQueue = 4,
};

}  // namespace game
