// Tick-rate settings and the polled-events horizon derived from the shared game resources.
#include "game/common/GameResources.h"

#include <cmath>

namespace game {

bm::ClientServerTickRate GameResources::GetClientServerTickRate() const {
    bm::ClientServerTickRate rate = bm::ClientServerTickRate::Defaults();
    rate.SimulationTickRate = TickRate;
    rate.PredictedFixedStepSimulationTickRatio = 1;
    rate.NetworkTickRate = SendRate;
    rate.MaxSimulationStepsPerFrame = MaxSimulationStepsPerFrame;
    return rate;
}

uint32_t GameResources::GetOldestAllowedTickForPolledEventsTimeout(bm::NetworkTick currentTick) const {
    // In float, as the tuning is stored: 0.4 s at 60 ticks is exactly 24 ticks, not 24.0000004.
    const float ticks = std::ceil(PolledEventsTimeout * static_cast<float>(TickRate));
    const uint32_t span = ticks > 0.0f ? static_cast<uint32_t>(ticks) : 0u;
    const uint32_t index = currentTick.TickIndexForValidTick();
    return index > span ? index - span : 0u;
}

}  // namespace game
