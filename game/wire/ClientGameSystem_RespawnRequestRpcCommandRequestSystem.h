// The request system of the ClientGameSystem_RespawnRequest RPC: registers it with the world's RPC
// collection when created and sends the (payload, send request) entities of its type.
#pragma once

#include "engine/net/RpcCommandRequestSystem.h"
#include "game/wire/RpcSerializers.h"

namespace game {

class ClientGameSystem_RespawnRequestRpcCommandRequestSystem final
    : public bm::RpcCommandRequestSystem<ClientGameSystem_RespawnRequest, ClientGameSystem_RespawnRequestSerializer> {};

}  // namespace game
