// The path points of a bot, on its player entity; the server adds it empty when it makes the bot.
#pragma once

#include "engine/ecs/TypeDescription.h"
#include "engine/math/Math.h"

namespace game {

struct WaypointBuffer {
    bm::float3 wayPoint{};
};
BM_BUFFER(WaypointBuffer, BM_FIELD(wayPoint));

}  // namespace game
