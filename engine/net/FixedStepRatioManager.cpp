// The fixed-step passes of one predicted tick, each pushing its share of the tick's time.
#include "engine/net/FixedStepRatioManager.h"

#include "engine/ecs/World.h"
#include "engine/net/NetworkTime.h"

namespace bm {

bool FixedStepRatioManager::ShouldGroupUpdate(ComponentSystemGroup& group) {
    World& world = group.GetWorld();
    if (pushed_) {
        world.PopTime();
        pushed_ = false;
    }
    const ClientServerTickRate rate = ClientServerTickRate::Resolved(world);
    if (pass_ >= rate.PredictedFixedStepSimulationTickRatio) {
        pass_ = 0;
        return false;
    }
    ++pass_;
    const double step = rate.PredictedFixedStepTimeStep();
    const double tickStart = world.Time().ElapsedTime - rate.SimulationFixedTimeStep();
    world.PushTime(TimeData{tickStart + pass_ * step, static_cast<float>(step)});
    pushed_ = true;
    return true;
}

}  // namespace bm
