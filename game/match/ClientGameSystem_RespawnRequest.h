// Payload of the respawn message the client game loop sends to the server
// (ClientGameSystem::RespawnRequest).
#pragma once

#include "engine/core/FixedString.h"
#include "engine/ecs/TypeDescription.h"

namespace game {

struct ClientGameSystem_RespawnRequest {
    bm::FixedString64Bytes PlayerId;
};
BM_COMPONENT(ClientGameSystem_RespawnRequest, BM_FIELD(PlayerId));

}  // namespace game
