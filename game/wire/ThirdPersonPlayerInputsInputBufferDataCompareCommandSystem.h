// The client's compare of predicted and received input commands, on the netcode's generic compare system.
#pragma once

#include "engine/net/CommandCompareSystem.h"
#include "game/player/ThirdPersonPlayerInputs.h"
#include "game/wire/ThirdPersonPlayerInputsInputBufferDataSerializer.h"

namespace game {

class ThirdPersonPlayerInputsInputBufferDataCompareCommandSystem final
    : public bm::CommandCompareSystem<ThirdPersonPlayerInputs, ThirdPersonPlayerInputsInputBufferDataSerializer> {};

}  // namespace game
