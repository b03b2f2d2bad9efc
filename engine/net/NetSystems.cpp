// The netcode's systems, listed explicitly.
#include "engine/net/NetSystems.h"

#include "engine/net/GhostSystems.h"
#include "engine/net/NetworkStreamReceiveSystem.h"
#include "engine/net/NetworkSystemGroups.h"

namespace bm {

void RegisterNetSystems(SystemRegistry& registry) {
    registry.Add<NetworkReceiveSystemGroup>()
        .Add<NetworkStreamReceiveSystem>()
        .Add<NetworkTimeSystem>()
        .Add<InputGatheringSystemGroup>()
        .Add<CommandSendSystemGroup>()
        .Add<PredictedSimulationSystemGroup>()
        .Add<CommandReceiveSystemGroup>()
        .Add<PredictedFixedStepSimulationSystemGroup>()
        .Add<CommandCompareSystemGroup>()
        .Add<RpcCommandRequestSystemGroup>()
        .Add<NetworkSendSystemGroup>()
        .Add<NetworkStreamSendSystem>();
    RegisterGhostSystems(registry);
}

}  // namespace bm
