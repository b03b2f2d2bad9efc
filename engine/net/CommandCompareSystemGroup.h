// The group that records which ticks' input differs, after the predicted simulation.
#pragma once

#include "engine/ecs/ComponentSystemGroup.h"
#include "engine/net/NetworkWorlds.h"

namespace bm {

class CommandCompareSystemGroup : public ComponentSystemGroup {
public:
    static void Declare(SystemDeclaration& d);
    void OnCreate() override;
};

}  // namespace bm
