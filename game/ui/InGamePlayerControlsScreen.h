// The in-match controls screen's touch-sensitivity sliders: the player's chosen look and aim
// sensitivities, which the HUD halves or restores while the aim assist holds a target.
#pragma once

namespace game {

class InGamePlayerControlsScreen {
public:
    // The first screen to wake; null while no controls screen exists.
    static InGamePlayerControlsScreen* Instance;

    InGamePlayerControlsScreen() = default;
    ~InGamePlayerControlsScreen();
    InGamePlayerControlsScreen(const InGamePlayerControlsScreen&) = delete;
    InGamePlayerControlsScreen& operator=(const InGamePlayerControlsScreen&) = delete;

    // Becomes Instance unless another screen already is; false then.
    bool Awake();

    // The sliders' values (0 up to GameSettings::LookSensitivity and ::AimSensitivity).
    float lookSensitivitySlider = 0.0f;
    float aimSensitivitySlider = 0.0f;
};

}  // namespace game
