// Tick-rate settings and the polled-events horizon derived from the shared game resources.
#include "game/startup/GameResources.h"

#include <cmath>

namespace game {

// Turns the tick and send rates of the resources into the netcode's rate settings, and the
// polled-events timeout into the oldest tick still allowed.
bm::ClientServerTickRate GameResources::GetClientServerTickRate() const {
    bm::ClientServerTickRate rate{};
    rate.ResolveDefaults();
    rate.SimulationTickRate = TickRate;
    rate.PredictedFixedStepSimulationTickRatio = 1;
    rate.NetworkTickRate = SendRate;
    rate.MaxSimulationStepsPerFrame = MaxSimulationStepsPerFrame;
    return rate;
}

uint32_t GameResources::GetOldestAllowedTickForPolledEventsTimeout(bm::NetworkTick currentTick) const {
    const double ticks = std::ceil(static_cast<double>(PolledEventsTimeout) * TickRate);
    const uint32_t span = ticks > 0.0 ? static_cast<uint32_t>(ticks) : 0u;
    const uint32_t index = currentTick.TickIndexForValidTick();
    // A timeout of 1.5 at 60 ticks a second spans 90 ticks: tick 1000 gives 910, while tick 50
    // gives 0 instead of wrapping below zero.
    return index > span ? index - span : 0u;
}

}  // namespace game
