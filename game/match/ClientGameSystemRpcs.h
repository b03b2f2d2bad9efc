// Payloads of the messages the client game loop sends to the server. The client game system
// exposes each as a nested name (ClientGameSystem::JoinRequest and so on); the fields travel in
// declaration order, so their order is the wire format.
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

// A spectator asks to play now.
struct ClientGameSystem_PlayerRoleChangeRequest {};
BM_COMPONENT(ClientGameSystem_PlayerRoleChangeRequest);

// Registered on both ends so that the RPC collections agree, though spectator cameras switch on
// the client alone and nothing sends it.
struct ClientGameSystem_SpectateCameraChangeRequest {};
BM_COMPONENT(ClientGameSystem_SpectateCameraChangeRequest);

struct ClientGameSystem_RespawnRequest {
    bm::FixedString64Bytes PlayerId;
};
BM_COMPONENT(ClientGameSystem_RespawnRequest, BM_FIELD(PlayerId));

}  // namespace game
