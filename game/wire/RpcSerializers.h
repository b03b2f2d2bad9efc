// The serializers of the game's eight RPCs, named after each RPC (declaring system, underscore,
// name for the ones the game systems nest). Each is the description-derived payload codec.
#pragma once

#include "game/match/ClientGameSystem_JoinRequest.h"
#include "game/match/ClientGameSystem_PlayerRoleChangeRequest.h"
#include "game/match/ClientGameSystem_SpectateCameraChangeRequest.h"
#include "game/match/ClientGameSystem_RespawnRequest.h"
#include "game/match/ServerGameSystem_JoinRequestAccepted.h"
#include "game/match/ServerGameSystem_PlayerQueueIndexUpdate.h"
#include "game/weapons/PlayerWeaponChangeRequest.h"
#include "game/weapons/WeaponSwapConfirmation.h"
#include "game/wire/RpcPayloadSerializer.h"

namespace game {

using ClientGameSystem_JoinRequestSerializer = RpcPayloadSerializer<ClientGameSystem_JoinRequest>;
using ClientGameSystem_PlayerRoleChangeRequestSerializer = RpcPayloadSerializer<ClientGameSystem_PlayerRoleChangeRequest>;
using ClientGameSystem_SpectateCameraChangeRequestSerializer =
    RpcPayloadSerializer<ClientGameSystem_SpectateCameraChangeRequest>;
using ClientGameSystem_RespawnRequestSerializer = RpcPayloadSerializer<ClientGameSystem_RespawnRequest>;
using ServerGameSystem_JoinRequestAcceptedSerializer = RpcPayloadSerializer<ServerGameSystem_JoinRequestAccepted>;
using ServerGameSystem_PlayerQueueIndexUpdateSerializer = RpcPayloadSerializer<ServerGameSystem_PlayerQueueIndexUpdate>;
using PlayerWeaponChangeRequestSerializer = RpcPayloadSerializer<PlayerWeaponChangeRequest>;
using WeaponSwapConfirmationSerializer = RpcPayloadSerializer<WeaponSwapConfirmation>;

}  // namespace game
