// Group placement and the tick loops of the predicted simulation.
#include "engine/net/NetworkSystemGroups.h"

#include "engine/net/GhostComponents.h"
#include "engine/net/NetworkStreamDriver.h"
#include "engine/net/NetworkStreamReceiveSystem.h"
#include "engine/net/NetworkTime.h"

#include <cmath>

namespace bm {

// Places the netcode's groups within the simulation and decides how often the two predicted groups
// run. A rate manager is asked before each pass and ends the loop by returning false, so its
// members carry the loop state from call to call. The outer manager fixes the number of ticks on
// its first call of a frame, then sets ServerTick and pushes a fixed-step time for each pass. The
// inner one splits that pushed time into smaller steps. Both pop their own push before pushing
// again or ending the loop.
void InputGatheringSystemGroup::Declare(SystemDeclaration& d) {
    d.InGroup<SimulationSystemGroup>().UpdateAfter<NetworkReceiveSystemGroup>().RunsIn(kClientWorlds);
}

void CommandSendSystemGroup::Declare(SystemDeclaration& d) {
    d.InGroup<SimulationSystemGroup>()
        .UpdateAfter<InputGatheringSystemGroup>()
        .UpdateBefore<PredictedSimulationSystemGroup>()
        .RunsIn(kClientWorlds);
}

// The order against command sending is not stated here; CommandSendSystemGroup declares it with
// its own UpdateBefore.
void PredictedSimulationSystemGroup::Declare(SystemDeclaration& d) {
    d.InGroup<SimulationSystemGroup>()
        .UpdateAfter<NetworkReceiveSystemGroup>()
        .RunsIn(kNetWorlds);
}

void CommandCompareSystemGroup::Declare(SystemDeclaration& d) {
    d.InGroup<SimulationSystemGroup>().UpdateAfter<PredictedSimulationSystemGroup>().RunsIn(kNetWorlds);
}

void RpcCommandRequestSystemGroup::Declare(SystemDeclaration& d) {
    d.InGroup<SimulationSystemGroup>().UpdateAfter<CommandCompareSystemGroup>().RunsIn(kNetWorlds);
}

void NetworkSendSystemGroup::Declare(SystemDeclaration& d) {
    d.InGroup<SimulationSystemGroup>()
        .UpdateAfter<RpcCommandRequestSystemGroup>()
        .UpdateBefore<EndSimulationEntityCommandBufferSystem>()
        .RunsIn(kNetWorlds);
}

namespace {

// Resolves the defaults on a copy, so the world's singleton keeps the values it was given.
ClientServerTickRate TickRateOf(World& world) {
    ClientServerTickRate rate;
    world.TryGetSingleton(rate);
    rate.ResolveDefaults();
    return rate;
}

// One pass per due tick. The server owes a tick for every fixed step of world time and pays at
// most MaxSimulationStepsPerFrame per frame, dropping the rest of the debt so that a long stall
// does not turn into a burst; the client owes one per tick its predicted tick moved past.
class PredictedTickRateManager : public IRateManager {
public:
    bool ShouldGroupUpdate(ComponentSystemGroup& group) override {
        World& world = group.GetWorld();
        if (!world.HasSingleton<NetworkTime>() || !world.HasSingleton<NetworkStreamDriver>()) return false;
        NetworkStream& stream = *world.GetSingleton<NetworkStreamDriver>().Stream;
        const ClientServerTickRate rate = TickRateOf(world);
        const double step = rate.SimulationFixedTimeStep();

        // The count is taken once per frame, while no pass time is pushed, because ServerSteps
        // must read the frame's DeltaTime and not a tick's.
        if (!inLoop_) {
            inLoop_ = true;
            remaining_ = stream.IsServer() ? ServerSteps(world, rate, step) : ClientSteps(world, rate);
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
            // remaining_ is already decremented, so the passes count up and end on the target:
            // with target 100 and 3 steps they run 98, 99 and 100.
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

private:
    int ServerSteps(World& world, const ClientServerTickRate& rate, double step) {
        accumulated_ += world.Time().DeltaTime;
        // The small epsilon keeps a sum that rounding left just under a whole step from losing a
        // tick. With a step of 0.02, a frame of 0.05 gives 2 steps and carries 0.01; the next such
        // frame reaches 0.06 and gives 3.
        int steps = static_cast<int>(std::floor(accumulated_ / step + 1e-9));
        if (steps > rate.MaxSimulationStepsPerFrame) {
            steps = rate.MaxSimulationStepsPerFrame;
            accumulated_ = 0;
        } else {
            accumulated_ -= steps * step;
        }
        return steps;
    }

    int ClientSteps(World& world, const ClientServerTickRate& rate) {
        const NetworkTime& time = world.GetSingleton<NetworkTime>();
        target_ = time.ServerTick;
        if (!target_.IsValid()) return 0;
        // Saved before lastSimulated_ moves on, so the passes can tell new ticks from repeated
        // ones.
        firstTimeAfter_ = lastSimulated_;
        int steps = 0;
        if (!lastSimulated_.IsValid() || !target_.IsNewerThan(lastSimulated_)) {
            steps = lastSimulated_.IsValid() ? 0 : 1;
        } else {
            // With 100 simulated last, target 110 and a maximum of 4, ticks 107 to 110 run and 101
            // to 106 are passed over.
            steps = std::min(target_.TicksSince(lastSimulated_), rate.MaxSimulationStepsPerFrame);
        }
        if (!lastSimulated_.IsValid() || target_.IsNewerThan(lastSimulated_)) lastSimulated_ = target_;
        // After a rollback to a snapshot, the ticks from there to the predicted tick run again.
        PredictionRollback rollback;
        // Takes the larger count, not the sum, since both ranges end at the target. With 100
        // simulated last, target 101 and a rollback to 95, 1 step becomes 6: ticks 96 to 101 run,
        // and only 101 counts as first-time.
        if (world.TryGetSingleton(rollback) && target_.IsNewerThan(rollback.FromTick))
            steps = std::max(steps, std::min(target_.TicksSince(rollback.FromTick), MaxRollbackSteps));
        return steps;
    }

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

// Ratio passes per predicted tick, each a ratio-th of the tick.
class FixedStepRatioManager : public IRateManager {
public:
    bool ShouldGroupUpdate(ComponentSystemGroup& group) override {
        World& world = group.GetWorld();
        // Must come before ElapsedTime is read below, which has to be the enclosing tick's time
        // and not the previous sub-step's.
        if (pushed_) {
            world.PopTime();
            pushed_ = false;
        }
        const ClientServerTickRate rate = TickRateOf(world);
        if (pass_ >= rate.PredictedFixedStepSimulationTickRatio) {
            pass_ = 0;
            return false;
        }
        ++pass_;
        const double step = rate.PredictedFixedStepTimeStep();
        // The enclosing tick's ElapsedTime marks its end, so its start is one tick step earlier.
        // For a 0.02 tick ending at 1.00 with ratio 2, the passes end at 0.99 and 1.00.
        const double tickStart = world.Time().ElapsedTime - rate.SimulationFixedTimeStep();
        world.PushTime(TimeData{tickStart + pass_ * step, static_cast<float>(step)});
        pushed_ = true;
        return true;
    }

private:
    int pass_ = 0;
    bool pushed_ = false;
};

}  // namespace

void PredictedSimulationSystemGroup::OnCreate() { SetRateManager(std::make_unique<PredictedTickRateManager>()); }

void PredictedFixedStepSimulationSystemGroup::OnCreate() { SetRateManager(std::make_unique<FixedStepRatioManager>()); }

}  // namespace bm
