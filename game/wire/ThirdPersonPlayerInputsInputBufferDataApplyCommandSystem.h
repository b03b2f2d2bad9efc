// The player's input command of each simulated tick, read from its command buffer, on the
// netcode's generic command apply system.
#pragma once

#include "engine/net/CommandApplySystem.h"
#include "game/player/ThirdPersonPlayerInputs.h"
#include "game/wire/ThirdPersonPlayerInputsEventHelper.h"

namespace game {

class ThirdPersonPlayerInputsInputBufferDataApplyCommandSystem final
    : public bm::CommandApplySystem<ThirdPersonPlayerInputs, ThirdPersonPlayerInputsEventHelper> {};

}  // namespace game
