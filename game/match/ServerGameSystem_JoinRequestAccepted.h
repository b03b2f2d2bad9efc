// Payload of the server's acceptance of a join (ServerGameSystem::JoinRequestAccepted), with the
// day-night clock. The fields travel in declaration order, so their order is the wire format.
#pragma once

#include "engine/ecs/TypeDescription.h"

namespace game {

struct ServerGameSystem_JoinRequestAccepted {
    float currentDayNightTime = 0.0f;
    float minuteDuration = 0.0f;
};
BM_COMPONENT(ServerGameSystem_JoinRequestAccepted, BM_FIELD(currentDayNightTime), BM_FIELD(minuteDuration));

}  // namespace game
