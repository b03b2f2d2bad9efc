// Payload of the join message the client game loop sends to the server (ClientGameSystem::JoinRequest).
// The fields travel in declaration order, so their order is the wire format.
#pragma once

#include "engine/core/FixedString.h"
#include "engine/ecs/TypeDescription.h"
#include "game/player/PlayerPersistedData.h"

#include <cstdint>

namespace game {

struct ClientGameSystem_JoinRequest {
    bm::FixedString64Bytes PlayerName;
    bm::FixedString64Bytes PlayerId;
    bool Spectator = false;
    int32_t PlayerVisualIndex = 0;
    PlayerPersistedData PersistedData;
};

BM_COMPONENT(ClientGameSystem_JoinRequest,
             BM_FIELD(PlayerName),
             BM_FIELD(PlayerId),
             BM_FIELD(Spectator),
             BM_FIELD(PlayerVisualIndex),
             BM_FIELD(PersistedData));

}  // namespace game
