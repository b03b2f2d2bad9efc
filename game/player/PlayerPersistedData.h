// What a player carries from one server to the next: the survival stopwatch and the kill count.
// Travels inside the join request and is kept by the menus between servers.
#pragma once

#include "engine/ecs/TypeDescription.h"

#include <cstdint>

namespace game {

struct PlayerPersistedData {
    float StopwatchTimer = 0.0f;  // seconds
    int32_t KillCount = 0;
};

BM_STRUCT(PlayerPersistedData, BM_FIELD(StopwatchTimer), BM_FIELD(KillCount));

}  // namespace game
