// Look and aim sensitivities and sound volumes: the defaults and maxima, and the player's current
// values (0 until the player's settings have loaded).
#pragma once

namespace game {

// Holds process-wide settings as static floats that any code can read or write, with no instance
// and no locking. Defaults and maxima sit beside separate Current values, and the class itself
// never links them.
class GameSettings {
public:
    GameSettings() = delete;

    static inline float LookSensitivity = 30.0f;
    static inline float AimSensitivity = 10.0f;
    // Starts at 0, not at the 30 above: no code here copies a default into a Current field.
    static inline float CurrentLookSensitivity = 0.0f;
    static inline float CurrentAimSensitivity = 0.0f;
    // The maxima are plain numbers that whoever assigns a Current value must apply; a 60 stored
    // against this 50 stays 60.
    static inline float ControllerLookSensitivityMax = 50.0f;
    static inline float ControllerAimSensitivityMax = 15.0f;
    static inline float ControllerLookAccelerationMax = 50.0f;
    static inline float ControllerHorizontalSensitivityMax = 15.0f;
    static inline float ControllerVerticalSensitivityMax = 15.0f;
    static inline float ControllerLookAccelerationThreshold = 1.0f;
    static inline float CurrentControllerLookSensitivity = 0.0f;
    static inline float CurrentControllerAimSensitivity = 0.0f;
    static inline float CurrentControllerLookAccelerationRate = 0.0f;
    static inline float CurrentControllerHorizontalSensitivity = 0.0f;
    static inline float CurrentControllerVerticalSensitivity = 0.0f;
    static inline float CurrentControllerLookAccelerationThreshold = 0.0f;
    static inline float backgroundSounds_Volume = 1.0f;
    static inline float playerSounds_Volume = 1.0f;
    static inline float CurrentBackgroundSound = 0.0f;
    static inline float CurrentPlayerSound = 0.0f;
};

}  // namespace game
