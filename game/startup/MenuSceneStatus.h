// Load state of the main-menu backdrop scene, as world management reports it to the menus.
#pragma once

#include <cstdint>

namespace game {

enum class MenuSceneStatus : int32_t {
    None = 0,
    Loading = 1,
    Loaded = 2,
    UnLoaded = 3,
};

}  // namespace game
