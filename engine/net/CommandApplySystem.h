// Each pass of the predicted simulation reads the command of the tick it simulates: the game's
// input component T of every entity with a command buffer is set from that buffer for the
// pass's tick, so that a client re-simulating older ticks after a rollback uses the commands it
// sent for them, and a server catching up several ticks in one frame uses each tick's own.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "engine/net/InputBufferComponent.h"
#include "engine/net/NetworkTime.h"
#include "engine/net/NetworkWorlds.h"
#include "engine/net/PredictedFixedStepSimulationSystemGroup.h"
#include "engine/net/PredictedSimulationSystemGroup.h"

#include <span>

namespace bm {

template <typename T, typename Events>
    requires InputEventHelper<Events, T>
class CommandApplySystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<PredictedSimulationSystemGroup>()
            .OrderFirst()
            .UpdateBefore<PredictedFixedStepSimulationSystemGroup>()
            .RunsIn(kNetWorlds);
    }

    void OnCreate() override {
        RequireForUpdate<NetworkTime>();
        targets_ = GetWorld().template Query<T, InputBufferData<T>>();
    }

    void OnUpdate() override {
        World& world = GetWorld();
        const NetworkTick tick = world.GetSingleton<NetworkTime>().ServerTick;
        if (!tick.IsValid()) return;
        ApplyInputsForTick<Events, T>(targets_, tick, hints_);
    }

private:
    EntityQuery targets_;
    InputSlotHints hints_;
};

}  // namespace bm
