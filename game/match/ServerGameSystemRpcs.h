// Payloads of the messages the server game system sends to a client. The server game system
// exposes each as a nested name (ServerGameSystem::JoinRequestAccepted and so on); the fields
// travel in declaration order, so their order is the wire format.
#pragma once

#include "engine/ecs/TypeDescription.h"

#include <cstdint>

namespace game {

struct ServerGameSystem_JoinRequestAccepted {
    float currentDayNightTime = 0.0f;
    float minuteDuration = 0.0f;
};
BM_COMPONENT(ServerGameSystem_JoinRequestAccepted, BM_FIELD(currentDayNightTime), BM_FIELD(minuteDuration));

struct ServerGameSystem_PlayerQueueIndexUpdate {
    int32_t QueueIndex = 0;
    float Delay = 0.0f;  // seconds
};
BM_COMPONENT(ServerGameSystem_PlayerQueueIndexUpdate, BM_FIELD(QueueIndex), BM_FIELD(Delay));

}  // namespace game
