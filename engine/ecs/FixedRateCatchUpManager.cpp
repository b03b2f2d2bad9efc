// The fixed clock of a catch-up group: it starts where the first world update began and steps
// until it has caught up with the world's clock.
#include "engine/ecs/FixedRateCatchUpManager.h"

#include "engine/ecs/ComponentSystemGroup.h"
#include "engine/ecs/World.h"

#include <algorithm>

namespace bm {

bool FixedRateCatchUpManager::ShouldGroupUpdate(ComponentSystemGroup& group) {
    World& world = group.GetWorld();
    if (pushed_) {
        world.PopTime();
        pushed_ = false;
    }
    const double now = world.Time().ElapsedTime;
    if (!started_) {
        // The fixed clock starts where this world update began.
        started_ = true;
        nextStep_ = std::max(0.0, now - double(world.Time().DeltaTime));
    }
    if (nextStep_ > now + 1e-6) return false;
    world.PushTime(TimeData{nextStep_, stepLength_});
    pushed_ = true;
    nextStep_ += double(stepLength_);
    return true;
}

}  // namespace bm
