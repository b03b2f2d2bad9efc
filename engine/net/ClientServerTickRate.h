// The tick-rate settings singleton of a client or server world. Zero fields mean "not set";
// ResolveDefaults fills them, so game code can start from all-zero settings and set what it tunes.
#pragma once

#include <cstdint>

namespace bm {

class World;

struct ClientServerTickRate {
    static constexpr int DefaultSimulationTickRate = 60;
    static constexpr int DefaultMaxSimulationStepsPerFrame = 4;

    // Simulation ticks per second.
    int SimulationTickRate = 0;
    // Predicted fixed-step ticks per simulation tick.
    int PredictedFixedStepSimulationTickRatio = 0;
    // Network sends (snapshots) per second; at most the simulation rate.
    int NetworkTickRate = 0;
    // Most simulation ticks one frame may run to catch up; the rest of the debt is dropped.
    int MaxSimulationStepsPerFrame = 0;

    // Fills unset or out-of-range values with the defaults and clamps the send rate to the
    // simulation rate.
    void ResolveDefaults();

    // All defaults, resolved.
    static ClientServerTickRate Defaults();
    // The world's tick-rate singleton (all-zero when it has none), resolved.
    static ClientServerTickRate Resolved(World& world);

    double SimulationFixedTimeStep() const { return 1.0 / SimulationTickRate; }
    double PredictedFixedStepTimeStep() const {
        return 1.0 / (static_cast<double>(SimulationTickRate) * PredictedFixedStepSimulationTickRatio);
    }
    // Simulation ticks between two network sends (1 when both rates are equal).
    int SimulationTicksPerNetworkTick() const;

    friend bool operator==(const ClientServerTickRate&, const ClientServerTickRate&) = default;
};

}  // namespace bm
