// The order here is the order of the RPC ids on the wire; client and server builds share it.
#include "game/wire/RpcCommandRequestSystems.h"

#include "engine/ecs/SystemBase.h"
#include "game/wire/ClientGameSystem_JoinRequestRpcCommandRequestSystem.h"
#include "game/wire/ClientGameSystem_PlayerRoleChangeRequestRpcCommandRequestSystem.h"
#include "game/wire/ClientGameSystem_RespawnRequestRpcCommandRequestSystem.h"
#include "game/wire/ClientGameSystem_SpectateCameraChangeRequestRpcCommandRequestSystem.h"
#include "game/wire/PlayerWeaponChangeRequestRpcCommandRequestSystem.h"
#include "game/wire/ServerGameSystem_JoinRequestAcceptedRpcCommandRequestSystem.h"
#include "game/wire/ServerGameSystem_PlayerQueueIndexUpdateRpcCommandRequestSystem.h"
#include "game/wire/WeaponSwapConfirmationRpcCommandRequestSystem.h"

namespace game {

// Adds one request system per RPC to the registry in a single chain, whose sequence is part of the
// protocol between client and server.
void RegisterRpcCommandRequestSystems(bm::SystemRegistry& registry) {
    // Do not sort this list or insert into its middle: each later RPC would move to another id and
    // disagree with a peer built from the former order. The includes above are alphabetical, with
    // Respawn before Spectate, but here Spectate comes third and Respawn fourth.
    registry.Add<ClientGameSystem_JoinRequestRpcCommandRequestSystem>()
        .Add<ClientGameSystem_PlayerRoleChangeRequestRpcCommandRequestSystem>()
        .Add<ClientGameSystem_SpectateCameraChangeRequestRpcCommandRequestSystem>()
        .Add<ClientGameSystem_RespawnRequestRpcCommandRequestSystem>()
        .Add<ServerGameSystem_JoinRequestAcceptedRpcCommandRequestSystem>()
        .Add<ServerGameSystem_PlayerQueueIndexUpdateRpcCommandRequestSystem>()
        .Add<PlayerWeaponChangeRequestRpcCommandRequestSystem>()
        .Add<WeaponSwapConfirmationRpcCommandRequestSystem>();
}

}  // namespace game
