// The local player's name, id and character, put into each new client world for its join message.
#pragma once

#include "engine/core/FixedString.h"
#include "engine/ecs/TypeDescription.h"

#include <cstdint>

namespace game {

struct LocalGameData {
    bm::FixedString64Bytes LocalPlayerName;
    bm::FixedString64Bytes LocalPlayerId;
    int32_t LocalPlayerVisualIndex = 0;
};
BM_COMPONENT(LocalGameData, BM_FIELD(LocalPlayerName), BM_FIELD(LocalPlayerId), BM_FIELD(LocalPlayerVisualIndex));

}  // namespace game
