// The server's receive of the player's input command, on the netcode's generic command receive
// system. It also sanitises what a peer sent before the simulation reads it: a peer's input is
// untrusted.
#pragma once

#include "engine/net/CommandReceiveSystem.h"
#include "game/player/ThirdPersonPlayerInputs.h"
#include "game/wire/ThirdPersonPlayerInputsEventHelper.h"
#include "game/wire/ThirdPersonPlayerInputsInputBufferDataSerializer.h"

namespace game {

class ThirdPersonPlayerInputsInputBufferDataReceiveCommandSystem final
    : public bm::CommandReceiveSystem<ThirdPersonPlayerInputs, ThirdPersonPlayerInputsInputBufferDataSerializer,
                                      ThirdPersonPlayerInputsEventHelper> {
    using Base = bm::CommandReceiveSystem<ThirdPersonPlayerInputs, ThirdPersonPlayerInputsInputBufferDataSerializer,
                                          ThirdPersonPlayerInputsEventHelper>;

public:
    // Every axis finite (else 0) and the move vector at most 1 long. True when it changed.
    static bool Sanitize(ThirdPersonPlayerInputs& input);

protected:
    bool SanitizeReceived(ThirdPersonPlayerInputs& input) const override;
};

}  // namespace game
