// The request system of the ClientGameSystem_SpectateCameraChangeRequest RPC: registers it with the
// world's RPC collection when created and sends the (payload, send request) entities of its type.
#pragma once

#include "engine/net/RpcCommandRequestSystem.h"
#include "game/wire/RpcSerializers.h"

namespace game {

class ClientGameSystem_SpectateCameraChangeRequestRpcCommandRequestSystem final
    : public bm::RpcCommandRequestSystem<ClientGameSystem_SpectateCameraChangeRequest,
                                         ClientGameSystem_SpectateCameraChangeRequestSerializer> {};

}  // namespace game
