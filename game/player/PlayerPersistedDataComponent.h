// What a joining player brought from its last server, kept on the player entity until its first
// character exists and the kill count has been restored on it.
#pragma once

#include "engine/ecs/TypeDescription.h"

#include <cstdint>

namespace game {

struct PlayerPersistedDataComponent {
    float StopwatchTimer = 0.0f;  // seconds; the server does not use it
    int32_t KillCount = 0;
};
BM_COMPONENT(PlayerPersistedDataComponent, BM_FIELD(StopwatchTimer), BM_FIELD(KillCount));

}  // namespace game
