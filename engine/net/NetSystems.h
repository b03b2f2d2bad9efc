// Registration of the netcode's own systems (groups, receive, time, send). Game modules add
// their RPC and command systems (the templates in RpcCommandRequestSystem.h, CommandSendSystem.h,
// CommandReceiveSystem.h and CommandCompareSystem.h) to the same registry.
#pragma once

#include "engine/ecs/SystemBase.h"

namespace bm {

void RegisterNetSystems(SystemRegistry& registry);

}  // namespace bm
