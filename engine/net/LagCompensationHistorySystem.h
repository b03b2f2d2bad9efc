// First in each pass of the server's predicted simulation: opens the lag-compensation history's
// slot of the tick. Its singleton hands the history to the physics layer.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "engine/ecs/TypeRegistry.h"
#include "engine/net/LagCompensationHistory.h"
#include "engine/net/NetworkWorlds.h"
#include "engine/net/PredictedSimulationSystemGroup.h"

#include <memory>

namespace bm {

// Server singleton; the history belongs to LagCompensationHistorySystem.
struct LagCompensationHistoryData {
    LagCompensationHistory* History = nullptr;
};
BM_COMPONENT(LagCompensationHistoryData, BM_FIELD(History, ::bm::DontReplicate()));

// First in each pass of the server's predicted simulation: opens the slot of the tick.
class LagCompensationHistorySystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<PredictedSimulationSystemGroup>().OrderFirst().RunsIn(WorldFlags::Server);
    }
    void OnCreate() override;
    void OnUpdate() override;
    void OnDestroy() override;

private:
    std::unique_ptr<LagCompensationHistory> history_;
};

}  // namespace bm
