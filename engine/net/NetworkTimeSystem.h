// The client's estimate of the server clock: the predicted and interpolation ticks of each frame.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "engine/net/NetworkReceiveSystemGroup.h"
#include "engine/net/NetworkStreamReceiveSystem.h"
#include "engine/net/NetworkStreamSendSystem.h"
#include "engine/net/InputGatheringSystemGroup.h"
#include "engine/net/CommandSendSystemGroup.h"
#include "engine/net/PredictedSimulationSystemGroup.h"
#include "engine/net/CommandReceiveSystemGroup.h"
#include "engine/net/PredictedFixedStepSimulationSystemGroup.h"
#include "engine/net/CommandCompareSystemGroup.h"
#include "engine/net/RpcCommandRequestSystemGroup.h"
#include "engine/net/NetworkSendSystemGroup.h"
#include "engine/net/NetworkWorlds.h"

namespace bm {

// Client: estimates the server's tick from its clock messages and the round trip, and sets the
// predicted tick ahead of it and the interpolation tick behind it.
class NetworkTimeSystem : public SystemBase {
public:
    // Ticks the predicted tick stays ahead of the last server tick, beyond a whole round trip (the
    // server tick is half a round trip old when it lands; a command takes the other half).
    static constexpr double PredictionMarginTicks = 2.0;
    // Ticks the interpolation tick stays behind the last server tick.
    static constexpr double InterpolationDelayTicks = 2.0;

    static void Declare(SystemDeclaration& d) {
        d.InGroup<NetworkReceiveSystemGroup>().UpdateAfter<NetworkStreamReceiveSystem>().RunsIn(kClientWorlds);
    }
    void OnUpdate() override;
};

}  // namespace bm
