// How the menu finds a server: a fixed local-host server or the matchmaker.
#pragma once

#include <cstdint>

namespace game {

enum class GameMode : int32_t {
    None = 0,
    LocalHost = 1,
    MatchMaker = 2,
};

}  // namespace game
