// Identifiers of the registered screens; the values are fixed.
#pragma once

#include <cstdint>

namespace game {

// Numbers the screens for registration, as QueuesScreen does with ViewController. Explicit values
// keep an inserted or reordered name from shifting the others, and a zero-initialised ScreenName
// equals None.
enum class ScreenName : int32_t {
    None = 0,
    InitScreen = 1,
    LoginScreen = 2,
    MainMenuScreen = 3,
    Leaderboard = 4,
    SettingsScreen = 5,
    QueuesScreen = 6,
    GameOverScreen = 7,
    LoadingScreen = 8,
    MyStatsScreen = 9,
    InGameLeaderboardScreen = 10,
    InGameSettingsScreen = 11,
    InGamePlayerControlsScreen = 12,
    PlayerInputScreen = 13,
    InGameMapViewScreen = 14,
    ShareWithFriendsScreen = 15,
    CharacterSelectionScreen = 16,
    GameOverQueueScreen = 17,
    LinksPage_TVOS = 18,
    InGameMissionsScreen = 19,
};

}  // namespace game
