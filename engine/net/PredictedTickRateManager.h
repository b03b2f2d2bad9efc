// The rate manager of the predicted simulation group: how many ticks are due in a frame, and the
// world and network time of each pass.
#pragma once

#include "engine/ecs/ComponentSystemGroup.h"
#include "engine/ecs/IRateManager.h"
#include "engine/net/ClientServerTickRate.h"
#include "engine/net/NetworkTick.h"

namespace bm {

// One pass per due tick. The server owes a tick for every fixed step of world time and pays at
// most MaxSimulationStepsPerFrame per frame, dropping the rest of the debt so that a long stall
// does not turn into a burst; the client owes one per tick its predicted tick moved past; a thin
// client owes none.
class PredictedTickRateManager : public IRateManager {
public:
    bool ShouldGroupUpdate(ComponentSystemGroup& group) override;

private:
    int ServerSteps(World& world, const ClientServerTickRate& rate, double step);
    int ClientSteps(World& world, const ClientServerTickRate& rate);

    static constexpr int MaxRollbackSteps = 64;

    bool inLoop_ = false;
    bool pushed_ = false;
    int remaining_ = 0;
    double accumulated_ = 0;
    double fixedElapsed_ = 0;
    NetworkTick target_;
    NetworkTick lastSimulated_;
    NetworkTick firstTimeAfter_;
};

}  // namespace bm
