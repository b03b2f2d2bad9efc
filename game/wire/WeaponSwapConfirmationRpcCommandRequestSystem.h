// The request system of the WeaponSwapConfirmation RPC: registers it with the world's RPC
// collection when created and sends the (payload, send request) entities of its type.
#pragma once

#include "engine/net/RpcCommandRequestSystem.h"
#include "game/wire/RpcSerializers.h"

namespace game {

class WeaponSwapConfirmationRpcCommandRequestSystem final
    : public bm::RpcCommandRequestSystem<WeaponSwapConfirmation, WeaponSwapConfirmationSerializer> {};

}  // namespace game
