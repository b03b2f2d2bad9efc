// The SDL2 side of input: turns the SDL events the platform loop polls into device state, opens
// and closes game controllers as they come and go, rumbles them and locks the cursor. Needs no
// window, so it runs under SDL's dummy and offscreen video drivers.
#pragma once

#include "engine/input/InputBackend.h"
#include "engine/input/InputSystem.h"

#include <cstdint>
#include <map>
#include <vector>

union SDL_Event;

namespace bm {

class SdlInputSource final : public InputBackend {
public:
    // Initialises SDL's game-controller and event subsystems (reference-counted by SDL), attaches
    // the keyboard and the mouse, and becomes the system's backend.
    explicit SdlInputSource(InputSystem& system);
    ~SdlInputSource() override;
    SdlInputSource(const SdlInputSource&) = delete;
    SdlInputSource& operator=(const SdlInputSource&) = delete;

    bool Initialized() const { return initialized_; }

    // The platform loop hands over every polled event; false for events that are not input.
    bool HandleEvent(const SDL_Event& event);

    // Touch positions arrive normalised; without a window to scale them by, this size is used.
    void SetTouchSurfaceSize(float2 size) { touchSurface_ = size; }

    // The device a controller's SDL instance id was given; none when it is not open.
    InputDeviceId GamepadDevice(int32_t instanceId) const;

    bool Rumble(InputDeviceId gamepad, float lowFrequency, float highFrequency, float seconds) override;
    bool SetCursorLocked(bool locked) override;

private:
    struct OpenPad {
        void* controller = nullptr;  // SDL_GameController
        int32_t instanceId = -1;
        InputDeviceId device = kNoInputDevice;
        float2 rawLeft{};
        float2 rawRight{};
    };

    void OpenController(int deviceIndex);
    void CloseController(int32_t instanceId);
    OpenPad* FindPad(int32_t instanceId);
    InputDeviceId Touchscreen(int64_t touchId);
    float2 TouchPosition(uint32_t windowId, float x, float y) const;

    InputSystem& system_;
    bool initialized_ = false;
    std::vector<OpenPad> pads_;
    std::map<int64_t, InputDeviceId> touchscreens_;
    float2 touchSurface_{1.0f, 1.0f};
};

}  // namespace bm
