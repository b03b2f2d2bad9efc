// Runs at the world's fixed-step length, catching up as needed, near the start of simulation.
#pragma once

#include "engine/ecs/ComponentSystemGroup.h"

namespace bm {

class FixedStepSimulationSystemGroup : public ComponentSystemGroup {
public:
    static void Declare(SystemDeclaration& d);
    void OnCreate() override;
    void OnUpdate() override;
};

}  // namespace bm
