// The request system of the PlayerWeaponChangeRequest RPC: registers it with the world's RPC
// collection when created and sends the (payload, send request) entities of its type.
#pragma once

#include "engine/net/RpcCommandRequestSystem.h"
#include "game/wire/RpcSerializers.h"

namespace game {

class PlayerWeaponChangeRequestRpcCommandRequestSystem final
    : public bm::RpcCommandRequestSystem<PlayerWeaponChangeRequest, PlayerWeaponChangeRequestSerializer> {};

}  // namespace game
