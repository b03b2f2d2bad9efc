// The client group in which game code reads its input devices, after the network receive.
#pragma once

#include "engine/ecs/ComponentSystemGroup.h"
#include "engine/net/NetworkWorlds.h"

namespace bm {

// Where game code fills its input components from devices (client worlds).
class InputGatheringSystemGroup : public ComponentSystemGroup {
public:
    static void Declare(SystemDeclaration& d);
};

}  // namespace bm
