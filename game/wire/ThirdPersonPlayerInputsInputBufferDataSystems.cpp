// The registration of the input command systems.
#include "game/wire/ThirdPersonPlayerInputsInputBufferDataSystems.h"

#include "engine/ecs/SystemBase.h"
#include "game/wire/ThirdPersonPlayerInputsInputBufferDataApplyCommandSystem.h"
#include "game/wire/ThirdPersonPlayerInputsInputBufferDataCompareCommandSystem.h"
#include "game/wire/ThirdPersonPlayerInputsInputBufferDataReceiveCommandSystem.h"
#include "game/wire/ThirdPersonPlayerInputsInputBufferDataSendCommandSystem.h"

namespace game {

// Adds the input command's send, receive, compare and apply systems to the caller's registry in
// one chain. Nothing here depends on the kind of world, so a client and a server registry get the
// same four.
void RegisterThirdPersonPlayerInputsCommandSystems(bm::SystemRegistry& registry) {
    // Chained, so the systems are added in the order listed.
    registry.Add<ThirdPersonPlayerInputsInputBufferDataSendCommandSystem>()
        .Add<ThirdPersonPlayerInputsInputBufferDataReceiveCommandSystem>()
        .Add<ThirdPersonPlayerInputsInputBufferDataCompareCommandSystem>()
        .Add<ThirdPersonPlayerInputsInputBufferDataApplyCommandSystem>();
}

}  // namespace game
