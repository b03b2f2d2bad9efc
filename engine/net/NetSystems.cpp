// The netcode's systems, listed explicitly.
#include "engine/net/NetSystems.h"

#include "engine/net/GhostSystems.h"
#include "engine/net/NetworkStreamReceiveSystem.h"
#include "engine/net/NetworkTimeSystem.h"
#include "engine/net/NetworkStreamSendSystem.h"
#include "engine/net/NetworkReceiveSystemGroup.h"
#include "engine/net/InputGatheringSystemGroup.h"
#include "engine/net/CommandSendSystemGroup.h"
#include "engine/net/PredictedSimulationSystemGroup.h"
#include "engine/net/CommandReceiveSystemGroup.h"
#include "engine/net/PredictedFixedStepSimulationSystemGroup.h"
#include "engine/net/CommandCompareSystemGroup.h"
#include "engine/net/RpcCommandRequestSystemGroup.h"
#include "engine/net/NetworkSendSystemGroup.h"

namespace bm {

// Adds the netcode's groups and systems to the registry by one chain of Add calls, then hands the
// same registry to the ghost registration. Placement is a matter for a system's own Declare:
// InputGatheringSystemGroup, for one, states its parent group, its order and its worlds there.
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
    // Ghost systems are listed in their own function, so a new one belongs there rather than in
    // the chain above.
    RegisterGhostSystems(registry);
}

}  // namespace bm
