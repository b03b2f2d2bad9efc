// The fixed-step part of the predicted simulation takes its passes from the ratio manager.
#include "engine/net/PredictedFixedStepSimulationSystemGroup.h"

#include "engine/net/FixedStepRatioManager.h"

#include <memory>

namespace bm {

void PredictedFixedStepSimulationSystemGroup::OnCreate() { SetRateManager(std::make_unique<FixedStepRatioManager>()); }

}  // namespace bm
