// Switches the local player's gameplay input on and off for animations that must not be steered
// (a finisher). The HUD's input owner implements it; a menu over the match owns the input then.
#pragma once

namespace game {

class GameplayInputSwitch {
public:
    virtual ~GameplayInputSwitch() = default;
    virtual void ManageInputActionStatus(bool enable) = 0;
    // A menu is open over the match and keeps gameplay input off until it closes.
    virtual bool IsMenuShown() const = 0;
};

}  // namespace game
