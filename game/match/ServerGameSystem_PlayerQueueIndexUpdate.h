// Payload of a waiting player's queue place (ServerGameSystem::PlayerQueueIndexUpdate). The fields
// travel in declaration order, so their order is the wire format.
#pragma once

#include "engine/ecs/TypeDescription.h"

#include <cstdint>

namespace game {

struct ServerGameSystem_PlayerQueueIndexUpdate {
    int32_t QueueIndex = 0;
    float Delay = 0.0f;  // seconds
};
BM_COMPONENT(ServerGameSystem_PlayerQueueIndexUpdate, BM_FIELD(QueueIndex), BM_FIELD(Delay));

}  // namespace game
