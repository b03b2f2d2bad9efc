// The on/off states the player state manager keeps; numbered apart from the replicated
// PlayerStates of a character's animation.
#pragma once

#include <cstdint>
#include <string_view>

namespace game {

// Defines the player states as fixed integers, with a list for looping over them and a lookup from
// state to display text.
enum class PlayerState : int32_t { None = 0, Sprint = 1, Crouch = 2, Dance = 3, Aim = 4, Jump = 5, Attack = 6, Reload = 7 };

// Kept by hand in enum order: a new state must be added here and to the switch below as well.
inline constexpr PlayerState kAllPlayerStates[] = {PlayerState::None, PlayerState::Sprint, PlayerState::Crouch,
                                                   PlayerState::Dance, PlayerState::Aim,    PlayerState::Jump,
                                                   PlayerState::Attack, PlayerState::Reload};

constexpr std::string_view PlayerStateName(PlayerState state) {
    switch (state) {
        case PlayerState::None: return "None";
        case PlayerState::Sprint: return "Sprint";
        case PlayerState::Crouch: return "Crouch";
        case PlayerState::Dance: return "Dance";
        case PlayerState::Aim: return "Aim";
        case PlayerState::Jump: return "Jump";
        case PlayerState::Attack: return "Attack";
        case PlayerState::Reload: return "Reload";
    }
    // Reached by a value cast from an integer outside 0 to 7, such as 8.
    return "Unknown";
}

}  // namespace game
