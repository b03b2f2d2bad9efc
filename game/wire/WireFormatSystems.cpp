// One list for every build, so that both ends of a connection create the same systems in the
// same order.
#include "game/wire/WireFormatSystems.h"

#include "game/wire/DefaultVariantSystem.h"
#include "game/wire/GhostComponentSerializerRegistrationSystem.h"
#include "game/wire/RpcCommandRequestSystems.h"
#include "game/wire/ThirdPersonPlayerInputsInputBufferDataSystems.h"

namespace game {

void RegisterWireFormatSystems(bm::SystemRegistry& registry) {
    RegisterRpcCommandRequestSystems(registry);
    RegisterThirdPersonPlayerInputsCommandSystems(registry);
    registry.Add<GhostComponentSerializerRegistrationSystem>().Add<DefaultVariantSystem>();
}

}  // namespace game
