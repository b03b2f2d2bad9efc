// SDL game-controller rumble.
#include "engine/audio/ControllerHaptics.h"

#include "engine/core/Log.h"

#include <SDL.h>

#include <algorithm>

namespace bm {

// Keeps a list of open SDL controllers and sends each pulse to all of them. The constructor starts
// the subsystem and fills the list; RefreshControllers later brings it in line with what is
// plugged in. If the subsystem fails to start, the list stays empty and pulses do nothing.
ControllerHaptics::ControllerHaptics() {
    initialised_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!initialised_) {
        Log::Warning("[Audio] Controller rumble unavailable: {0}", SDL_GetError());
        return;
    }
    RefreshControllers();
}

ControllerHaptics::~ControllerHaptics() {
    // Controllers are closed while the subsystem that owns them is still running.
    for (SDL_GameController* c : controllers_) SDL_GameControllerClose(c);
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

RumbleSettings ControllerHaptics::RumbleOf(HapticPulse pulse) {
    switch (pulse) {
        case HapticPulse::Light: return {0x3000, 0x5000, 40};
        case HapticPulse::Medium: return {0x7000, 0x9000, 70};
        case HapticPulse::Heavy: return {0xFFFF, 0xFFFF, 120};
    }
    return {};
}

void ControllerHaptics::RefreshControllers() {
    if (!initialised_) return;
    std::erase_if(controllers_, [](SDL_GameController* c) {
        if (SDL_GameControllerGetAttached(c)) return false;
        SDL_GameControllerClose(c);
        return true;
    });
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        if (!SDL_IsGameController(i)) continue;
        // The index i can shift as devices come and go, but the instance id stays with one
        // connection, so it tells which controllers are already open.
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        const bool open = std::any_of(controllers_.begin(), controllers_.end(), [id](SDL_GameController* c) {
            return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == id;
        });
        if (open) continue;
        if (SDL_GameController* c = SDL_GameControllerOpen(i)) controllers_.push_back(c);
    }
}

void ControllerHaptics::Pulse(HapticPulse pulse) {
    const RumbleSettings r = RumbleOf(pulse);
    // A controller without rumble motors refuses; that is no fault worth reporting.
    for (SDL_GameController* c : controllers_) SDL_GameControllerRumble(c, r.LowFrequency, r.HighFrequency, r.DurationMs);
}

}  // namespace bm
