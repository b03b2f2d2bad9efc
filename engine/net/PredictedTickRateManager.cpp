// The tick loop of the predicted simulation: due ticks per frame, time pushed per pass.
#include "engine/net/PredictedTickRateManager.h"

#include "engine/net/GhostComponents.h"
#include "engine/net/NetworkStreamDriver.h"
#include "engine/net/NetworkTime.h"

#include <algorithm>
#include <cmath>

namespace bm {

bool PredictedTickRateManager::ShouldGroupUpdate(ComponentSystemGroup& group) {
    World& world = group.GetWorld();
    if (!world.HasSingleton<NetworkTime>() || !world.HasSingleton<NetworkStreamDriver>()) return false;
    NetworkStream& stream = *world.GetSingleton<NetworkStreamDriver>().Stream;
    const ClientServerTickRate rate = ClientServerTickRate::Resolved(world);
    const double step = rate.SimulationFixedTimeStep();

    if (!inLoop_) {
        inLoop_ = true;
        // A thin client predicts nothing: its commands are stored and sent at the predicted tick
        // whether or not anything is simulated up to it.
        if (stream.IsServer()) {
            remaining_ = ServerSteps(world, rate, step);
        } else {
            remaining_ = HasAny(world.Flags(), WorldFlags::ThinClient) ? 0 : ClientSteps(world, rate);
        }
        world.GetSingletonRW<NetworkTime>().SimulationStepBatchSize = remaining_;
    }
    if (pushed_) {
        world.PopTime();
        pushed_ = false;
    }
    if (remaining_ == 0) {
        inLoop_ = false;
        auto& time = world.GetSingletonRW<NetworkTime>();
        time.IsFirstTimeFullyPredictingTick = false;
        if (!stream.IsServer() && target_.IsValid()) time.ServerTick = target_;
        return false;
    }
    --remaining_;
    auto& time = world.GetSingletonRW<NetworkTime>();
    if (stream.IsServer()) {
        time.ServerTick = time.ServerTick.IsValid() ? time.ServerTick + 1 : NetworkTick(1);
        if (time.ServerTick.TickIndexForValidTick() % static_cast<uint32_t>(rate.SimulationTicksPerNetworkTick()) == 0)
            stream.SetNetworkTickDue(true);
    } else {
        time.ServerTick = target_ - static_cast<uint32_t>(remaining_);
    }
    // Ticks of a re-simulation after a rollback have been predicted before.
    time.IsFirstTimeFullyPredictingTick =
        stream.IsServer() || !firstTimeAfter_.IsValid() || time.ServerTick.IsNewerThan(firstTimeAfter_);
    fixedElapsed_ += step;
    world.PushTime(TimeData{fixedElapsed_, static_cast<float>(step)});
    pushed_ = true;
    return true;
}

int PredictedTickRateManager::ServerSteps(World& world, const ClientServerTickRate& rate, double step) {
    accumulated_ += world.Time().DeltaTime;
    int steps = static_cast<int>(std::floor(accumulated_ / step + 1e-9));
    if (steps > rate.MaxSimulationStepsPerFrame) {
        steps = rate.MaxSimulationStepsPerFrame;
        accumulated_ = 0;
    } else {
        accumulated_ -= steps * step;
    }
    return steps;
}

int PredictedTickRateManager::ClientSteps(World& world, const ClientServerTickRate& rate) {
    const NetworkTime& time = world.GetSingleton<NetworkTime>();
    target_ = time.ServerTick;
    if (!target_.IsValid()) return 0;
    firstTimeAfter_ = lastSimulated_;
    int steps = 0;
    if (!lastSimulated_.IsValid() || !target_.IsNewerThan(lastSimulated_)) {
        steps = lastSimulated_.IsValid() ? 0 : 1;
    } else {
        steps = std::min(target_.TicksSince(lastSimulated_), rate.MaxSimulationStepsPerFrame);
    }
    if (!lastSimulated_.IsValid() || target_.IsNewerThan(lastSimulated_)) lastSimulated_ = target_;
    // After a rollback to a snapshot, the ticks from there to the predicted tick run again.
    PredictionRollback rollback;
    if (world.TryGetSingleton(rollback) && target_.IsNewerThan(rollback.FromTick))
        steps = std::max(steps, std::min(target_.TicksSince(rollback.FromTick), MaxRollbackSteps));
    return steps;
}

}  // namespace bm
