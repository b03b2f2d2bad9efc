// The client group that sends the input commands, before the predicted simulation.
#pragma once

#include "engine/ecs/ComponentSystemGroup.h"
#include "engine/net/NetworkWorlds.h"

namespace bm {

class CommandSendSystemGroup : public ComponentSystemGroup {
public:
    static void Declare(SystemDeclaration& d);
};

}  // namespace bm
