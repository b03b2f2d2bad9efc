// The order here is the order of the RPC ids on the wire; client and server builds share it.
#include "game/wire/RpcCommandRequestSystems.h"

namespace game {

void RegisterRpcCommandRequestSystems(bm::SystemRegistry& registry) {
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
