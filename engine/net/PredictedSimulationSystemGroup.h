// The predicted simulation runs once per due tick: on a server at the simulation tick rate with
// catch-up limited to the most steps per frame, on a client once per newly predicted tick.
#pragma once

#include "engine/ecs/ComponentSystemGroup.h"
#include "engine/net/NetworkWorlds.h"

namespace bm {

class PredictedSimulationSystemGroup : public ComponentSystemGroup {
public:
    static void Declare(SystemDeclaration& d);
    void OnCreate() override;
};

}  // namespace bm
