// Input sanitising on the server's receive.
#include "game/wire/ThirdPersonPlayerInputsInputBufferDataReceiveCommandSystem.h"

#include "engine/net/InputBufferComponent.h"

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

void ThirdPersonPlayerInputsInputBufferDataReceiveCommandSystem::OnCreate() {
    Base::OnCreate();
    targets_ = GetWorld().Query<ThirdPersonPlayerInputs, bm::InputBufferData<ThirdPersonPlayerInputs>>();
}

void ThirdPersonPlayerInputsInputBufferDataReceiveCommandSystem::OnUpdate() {
    Base::OnUpdate();
    bm::World& world = GetWorld();
    for (const bm::Entity e : targets_.ToEntityArray()) {
        // The stored commands too, since the compare step and anything reading the buffer later
        // must not see what the component never may.
        for (auto& slot : world.GetBuffer<bm::InputBufferData<ThirdPersonPlayerInputs>>(e).AsSpan())
            if (slot.Tick.IsValid()) Sanitize(slot.InternalInput);
        ThirdPersonPlayerInputs input = world.GetComponent<ThirdPersonPlayerInputs>(e);
        if (Sanitize(input)) world.SetComponent(e, input);
    }
}

}  // namespace game
