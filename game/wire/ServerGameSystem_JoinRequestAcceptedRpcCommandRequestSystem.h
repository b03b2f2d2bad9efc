// The request system of the ServerGameSystem_JoinRequestAccepted RPC: registers it with the world's
// RPC collection when created and sends the (payload, send request) entities of its type.
#pragma once

#include "engine/net/RpcCommandRequestSystem.h"
#include "game/wire/RpcSerializers.h"

namespace game {

class ServerGameSystem_JoinRequestAcceptedRpcCommandRequestSystem final
    : public bm::RpcCommandRequestSystem<ServerGameSystem_JoinRequestAccepted,
                                         ServerGameSystem_JoinRequestAcceptedSerializer> {};

}  // namespace game
