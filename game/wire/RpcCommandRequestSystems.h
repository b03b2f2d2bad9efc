// The request systems of the game's eight RPCs: each registers its RPC with the world's RPC
// collection when created and sends the (payload, send request) entities of its type. Both ends
// must create them in the same order, which RegisterRpcCommandRequestSystems fixes.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "engine/net/RpcCommandRequestSystem.h"
#include "game/wire/RpcSerializers.h"

namespace game {

class ClientGameSystem_JoinRequestRpcCommandRequestSystem final
    : public bm::RpcCommandRequestSystem<ClientGameSystem_JoinRequest, ClientGameSystem_JoinRequestSerializer> {};
class ClientGameSystem_PlayerRoleChangeRequestRpcCommandRequestSystem final
    : public bm::RpcCommandRequestSystem<ClientGameSystem_PlayerRoleChangeRequest,
                                         ClientGameSystem_PlayerRoleChangeRequestSerializer> {};
class ClientGameSystem_SpectateCameraChangeRequestRpcCommandRequestSystem final
    : public bm::RpcCommandRequestSystem<ClientGameSystem_SpectateCameraChangeRequest,
                                         ClientGameSystem_SpectateCameraChangeRequestSerializer> {};
class ClientGameSystem_RespawnRequestRpcCommandRequestSystem final
    : public bm::RpcCommandRequestSystem<ClientGameSystem_RespawnRequest, ClientGameSystem_RespawnRequestSerializer> {};
class ServerGameSystem_JoinRequestAcceptedRpcCommandRequestSystem final
    : public bm::RpcCommandRequestSystem<ServerGameSystem_JoinRequestAccepted,
                                         ServerGameSystem_JoinRequestAcceptedSerializer> {};
class ServerGameSystem_PlayerQueueIndexUpdateRpcCommandRequestSystem final
    : public bm::RpcCommandRequestSystem<ServerGameSystem_PlayerQueueIndexUpdate,
                                         ServerGameSystem_PlayerQueueIndexUpdateSerializer> {};
class PlayerWeaponChangeRequestRpcCommandRequestSystem final
    : public bm::RpcCommandRequestSystem<PlayerWeaponChangeRequest, PlayerWeaponChangeRequestSerializer> {};
class WeaponSwapConfirmationRpcCommandRequestSystem final
    : public bm::RpcCommandRequestSystem<WeaponSwapConfirmation, WeaponSwapConfirmationSerializer> {};

// Adds the eight in their wire order (the order of their RPC ids).
void RegisterRpcCommandRequestSystems(bm::SystemRegistry& registry);

}  // namespace game
