// The serializers of the game's eight RPCs, named after each RPC (declaring system, underscore,
// name for the ones the game systems nest). Each is the description-derived payload codec.
#pragma once

#include "game/match/ClientGameSystemRpcs.h"
#include "game/match/ServerGameSystemRpcs.h"
#include "game/weapons/WeaponRpcs.h"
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
