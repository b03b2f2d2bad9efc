// One list for every build, so that both ends of a connection create the same systems in the
// same order.
#include "game/startup/WireFormatSystems.h"

#include "game/startup/DefaultVariantSystem.h"
#include "game/startup/GhostComponentSerializerRegistrationSystem.h"
#include "game/startup/RpcCommandRequestSystems.h"
#include "game/startup/ThirdPersonPlayerInputsInputBufferDataSystems.h"

namespace game {

void RegisterWireFormatSystems(bm::SystemRegistry& registry) {
    RegisterRpcCommandRequestSystems(registry);
    RegisterThirdPersonPlayerInputsCommandSystems(registry);
    registry.Add<GhostComponentSerializerRegistrationSystem>().Add<DefaultVariantSystem>();
}

}  // namespace game
