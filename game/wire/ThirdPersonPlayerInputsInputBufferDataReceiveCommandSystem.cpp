// Input sanitising on the server's receive.
#include "game/wire/ThirdPersonPlayerInputsInputBufferDataReceiveCommandSystem.h"

#include <cmath>

namespace game {

namespace {

bool ZeroIfNotFinite(float& axis) {
    if (std::isfinite(axis)) return false;
    axis = 0.0f;
    return true;
}

}  // namespace

bool ThirdPersonPlayerInputsInputBufferDataReceiveCommandSystem::Sanitize(ThirdPersonPlayerInputs& input) {
    bool changed = false;
    changed |= ZeroIfNotFinite(input.MoveInput.x);
    changed |= ZeroIfNotFinite(input.MoveInput.y);
    changed |= ZeroIfNotFinite(input.CameraLookInput.x);
    changed |= ZeroIfNotFinite(input.CameraLookInput.y);
    changed |= ZeroIfNotFinite(input.CameraZoomInput);
    // In double so that huge finite components do not overflow to an infinite length. The small
    // allowance keeps a vector that was clamped once from being scaled again on every pass.
    const double x = input.MoveInput.x, y = input.MoveInput.y;
    const double length = std::sqrt(x * x + y * y);
    if (length > 1.0 + 1e-6) {
        input.MoveInput.x = static_cast<float>(x / length);
        input.MoveInput.y = static_cast<float>(y / length);
        changed = true;
    }
    return changed;
}

bool ThirdPersonPlayerInputsInputBufferDataReceiveCommandSystem::SanitizeReceived(ThirdPersonPlayerInputs& input) const {
    return Sanitize(input);
}

}  // namespace game
