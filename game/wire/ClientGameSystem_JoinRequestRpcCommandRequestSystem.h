// The request system of the ClientGameSystem_JoinRequest RPC: registers it with the world's RPC
// collection when created and sends the (payload, send request) entities of its type.
#pragma once

#include "engine/net/RpcCommandRequestSystem.h"
#include "game/wire/RpcSerializers.h"

namespace game {

class ClientGameSystem_JoinRequestRpcCommandRequestSystem final
    : public bm::RpcCommandRequestSystem<ClientGameSystem_JoinRequest, ClientGameSystem_JoinRequestSerializer> {};

}  // namespace game
