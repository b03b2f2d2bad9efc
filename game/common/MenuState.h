// Where the player is as far as the worlds go: in the menu, connecting, or in a match. Header-only
// so the menus can carry it too.
#pragma once

#include <cstdint>
#include <string_view>

namespace game {

enum class MenuState : int32_t {
    InMenu = 0,
    Connecting = 1,
    InGame = 2,
};

constexpr std::string_view MenuStateName(MenuState state) {
    switch (state) {
        case MenuState::InMenu: return "InMenu";
        case MenuState::Connecting: return "Connecting";
        case MenuState::InGame: return "InGame";
    }
    return "Unknown";
}

}  // namespace game
