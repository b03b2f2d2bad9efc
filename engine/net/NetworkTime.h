// The network time singleton of a client or server world, and the component form of the
// tick-rate settings. On a server ServerTick is the tick being simulated; on a client it is the
// predicted tick (ahead of the server by about half a round trip plus a margin).
#pragma once

#include "engine/ecs/TypeRegistry.h"
#include "engine/net/ClientServerTickRate.h"
#include "engine/net/NetworkTick.h"

namespace bm {

struct NetworkTime {
    NetworkTick ServerTick;
    // Client: the tick whose snapshot values other entities show.
    NetworkTick InterpolationTick;
    float ServerTickFraction = 1.0f;
    float InterpolationTickFraction = 1.0f;
    // True in the pass that predicts a tick for the first time (not a re-simulation).
    bool IsFirstTimeFullyPredictingTick = false;
    // Ticks run this frame by the predicted group (the catch-up count).
    int SimulationStepBatchSize = 0;
};
BM_COMPONENT(NetworkTime, BM_FIELD(ServerTick), BM_FIELD(InterpolationTick), BM_FIELD(ServerTickFraction),
             BM_FIELD(InterpolationTickFraction), BM_FIELD(IsFirstTimeFullyPredictingTick),
             BM_FIELD(SimulationStepBatchSize));

BM_COMPONENT(ClientServerTickRate, BM_FIELD(SimulationTickRate), BM_FIELD(PredictedFixedStepSimulationTickRatio),
             BM_FIELD(NetworkTickRate), BM_FIELD(MaxSimulationStepsPerFrame));

}  // namespace bm
