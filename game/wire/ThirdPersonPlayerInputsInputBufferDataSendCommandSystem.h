// The client's send of the player's input command, on the netcode's generic command send system.
#pragma once

#include "engine/net/CommandSendSystem.h"
#include "game/player/ThirdPersonPlayerInputs.h"
#include "game/wire/ThirdPersonPlayerInputsEventHelper.h"
#include "game/wire/ThirdPersonPlayerInputsInputBufferDataSerializer.h"

namespace game {

class ThirdPersonPlayerInputsInputBufferDataSendCommandSystem final
    : public bm::CommandSendSystem<ThirdPersonPlayerInputs, ThirdPersonPlayerInputsInputBufferDataSerializer,
                                   ThirdPersonPlayerInputsEventHelper> {};

}  // namespace game
