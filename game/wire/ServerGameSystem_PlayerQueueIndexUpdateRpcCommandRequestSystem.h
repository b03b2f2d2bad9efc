// The request system of the ServerGameSystem_PlayerQueueIndexUpdate RPC: registers it with the
// world's RPC collection when created and sends the (payload, send request) entities of its type.
#pragma once

#include "engine/net/RpcCommandRequestSystem.h"
#include "game/wire/RpcSerializers.h"

namespace game {

class ServerGameSystem_PlayerQueueIndexUpdateRpcCommandRequestSystem final
    : public bm::RpcCommandRequestSystem<ServerGameSystem_PlayerQueueIndexUpdate,
                                         ServerGameSystem_PlayerQueueIndexUpdateSerializer> {};

}  // namespace game
