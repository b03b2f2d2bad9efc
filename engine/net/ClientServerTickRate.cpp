// Default resolution of the tick-rate settings, alone or of a world's singleton.
#include "engine/net/ClientServerTickRate.h"

#include "engine/ecs/World.h"
#include "engine/net/NetworkTime.h"

#include <algorithm>

namespace bm {

// Turns zero or negative settings into usable rates. Both factories pass their struct through this
// step, so what they return has no unset field.
void ClientServerTickRate::ResolveDefaults() {
    if (SimulationTickRate <= 0) SimulationTickRate = DefaultSimulationTickRate;
    if (PredictedFixedStepSimulationTickRatio <= 0) PredictedFixedStepSimulationTickRatio = 1;
    // Must follow the simulation rate's own default: with both unset, each becomes 60.
    if (NetworkTickRate <= 0) NetworkTickRate = SimulationTickRate;
    NetworkTickRate = std::min(NetworkTickRate, SimulationTickRate);
    if (MaxSimulationStepsPerFrame <= 0) MaxSimulationStepsPerFrame = DefaultMaxSimulationStepsPerFrame;
}

ClientServerTickRate ClientServerTickRate::Defaults() {
    ClientServerTickRate rate;
    rate.ResolveDefaults();
    return rate;
}

ClientServerTickRate ClientServerTickRate::Resolved(World& world) {
    ClientServerTickRate rate;
    world.TryGetSingleton(rate);
    rate.ResolveDefaults();
    return rate;
}

int ClientServerTickRate::SimulationTicksPerNetworkTick() const {
    if (NetworkTickRate <= 0 || SimulationTickRate <= 0) return 1;
    // Rounds up, so sends do not exceed the network rate: 60 and 25 give 84 / 25 = 3 ticks.
    return std::max(1, (SimulationTickRate + NetworkTickRate - 1) / NetworkTickRate);
}

}  // namespace bm
