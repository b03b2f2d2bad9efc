// Load state of the main-menu backdrop scene, as world management reports it to the menus.
#pragma once

#include <cstdint>
#include <string_view>

namespace game {

enum class MenuSceneStatus : int32_t {
    None = 0,
    Loading = 1,
    Loaded = 2,
    UnLoaded = 3,
};

constexpr std::string_view MenuSceneStatusName(MenuSceneStatus status) {
    switch (status) {
        case MenuSceneStatus::None: return "None";
        case MenuSceneStatus::Loading: return "Loading";
        case MenuSceneStatus::Loaded: return "Loaded";
        case MenuSceneStatus::UnLoaded: return "UnLoaded";
    }
    return "Unknown";
}

}  // namespace game
