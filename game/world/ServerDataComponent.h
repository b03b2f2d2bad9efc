// The matchmaking queue name a map's content carries.
#pragma once

#include "engine/core/FixedString.h"
#include "engine/ecs/TypeDescription.h"

namespace game {

struct ServerDataComponent {
    bm::FixedString128Bytes serverQueueName;
};
BM_COMPONENT(ServerDataComponent, BM_FIELD(serverQueueName));

}  // namespace game
