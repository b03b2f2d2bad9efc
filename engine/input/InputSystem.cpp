// The per-frame evaluation of every live action asset.
#include "engine/input/InputSystem.h"

#include "engine/input/InputActionAsset.h"

#include <algorithm>

namespace bm {

void InputSystem::Update(double now) {
    now_ = now;
    devices_.SetTime(now);
    // Deciding every action before raising anything keeps one frame's callbacks from seeing a
    // half-evaluated frame, and lets a callback destroy assets without pulling the list away.
    std::vector<Pending> pending;
    std::vector<PendingInputCallback> decided;
    for (InputActionAsset* asset : assets_) {
        decided.clear();
        asset->Evaluate(devices_, now, decided);
        for (const PendingInputCallback& callback : decided)
            pending.push_back(Pending{asset->AliveToken(), callback});
    }
    for (const Pending& item : pending) {
        if (!*item.assetAlive) continue;
        InputAction* action = item.callback.action;
        if (action->Generation() != item.callback.generation) continue;
        action->Raise(item.callback.context);
    }
    devices_.EndFrame();
}

bool InputSystem::Rumble(InputDeviceId gamepad, float lowFrequency, float highFrequency, float seconds) {
    return backend_ && backend_->Rumble(gamepad, std::clamp(lowFrequency, 0.0f, 1.0f),
                                        std::clamp(highFrequency, 0.0f, 1.0f), std::max(seconds, 0.0f));
}

bool InputSystem::SetCursorLocked(bool locked) {
    if (!backend_ || !backend_->SetCursorLocked(locked)) return false;
    cursorLocked_ = locked;
    return true;
}

void InputSystem::Register(InputActionAsset* asset) {
    if (std::find(assets_.begin(), assets_.end(), asset) == assets_.end()) assets_.push_back(asset);
}

void InputSystem::Unregister(InputActionAsset* asset) {
    std::erase(assets_, asset);
}

}  // namespace bm
