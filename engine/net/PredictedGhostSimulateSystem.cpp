// Per-tick simulate tags of predicted ghosts.
#include "engine/net/PredictedGhostSimulateSystem.h"

#include "engine/net/GhostComponents.h"
#include "engine/net/NetworkTime.h"

namespace bm {

void PredictedGhostSimulateSystem::OnCreate() {
    RequireForUpdate<NetworkTime>();
    predicted_ = GetEntityQuery(
        QueryDesc().WithAllRW<PredictedGhost, Simulate>().WithOptions(QueryOptions::IgnoreComponentEnabledState));
}

void PredictedGhostSimulateSystem::OnUpdate() {
    World& world = GetWorld();
    const NetworkTick tick = world.GetSingleton<NetworkTime>().ServerTick;
    if (!tick.IsValid()) return;
    for (const Entity e : predicted_.ToEntityArray()) {
        PredictedGhost& p = world.GetComponentRW<PredictedGhost>(e);
        const bool simulate = !p.PredictedTick.IsValid() || tick.IsNewerThan(p.PredictedTick);
        world.SetEnabled<Simulate>(e, simulate);
        // The pass that follows moves the ghost's state to this tick.
        if (simulate) p.PredictedTick = tick;
    }
}

}  // namespace bm
