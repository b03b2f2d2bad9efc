// Where the player is as far as the worlds go: in the menu, connecting, or in a match. Header-only
// so the menus can carry it too.
#pragma once

#include <cstdint>

namespace game {

enum class MenuState : int32_t {
    InMenu = 0,
    Connecting = 1,
    InGame = 2,
};

}  // namespace game
