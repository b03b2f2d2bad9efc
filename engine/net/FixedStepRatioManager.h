// The rate manager of the predicted fixed-step group: a ratio of passes per predicted tick.
#pragma once

#include "engine/ecs/ComponentSystemGroup.h"
#include "engine/ecs/IRateManager.h"

namespace bm {

// Ratio passes per predicted tick, each a ratio-th of the tick.
class FixedStepRatioManager : public IRateManager {
public:
    bool ShouldGroupUpdate(ComponentSystemGroup& group) override;

private:
    int pass_ = 0;
    bool pushed_ = false;
};

}  // namespace bm
