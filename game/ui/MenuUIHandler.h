// The in-game menu controller: ties the menus to the networked match. For now only the join event
// and the connection-status line that matchmaking uses; screens reach it through narrow hooks.
#pragma once

#include "engine/scene/StaticEvent.h"
#include "game/common/ClientDisconnectReason.h"
#include "game/common/Map.h"
#include "game/common/MenuSceneStatus.h"
#include "game/common/MenuState.h"
#include "game/player/PlayerPersistedData.h"

#include <functional>
#include <string>

namespace game {

class MenuUIHandler {
public:
    // Join: port text, address text, join as spectator, selected character index, map.
    using JoinEvent = bm::StaticEvent<std::string, std::string, bool, int, Map>;

    // The one menu handler, set by Awake while empty.
    static MenuUIHandler* Instance;
    static JoinEvent OnJoinButtonCliecked;
    static bm::StaticEvent<> OnDisconnectButtonCliecked;
    static bm::StaticEvent<> OnServerSwitch;
    // Weapon index.
    static bm::StaticEvent<int> OnWeaponChange;

    MenuUIHandler() = default;
    ~MenuUIHandler();
    MenuUIHandler(const MenuUIHandler&) = delete;
    MenuUIHandler& operator=(const MenuUIHandler&) = delete;

    // Becomes Instance unless another handler already is; false then.
    bool Awake();

    // Raises the join event with the character selected on the main menu.
    void InvokeJoinEvent(const std::string& port, const std::string& ip, bool joinAsSpectator, Map map);
    // Logs the line and shows it in the menu's status label.
    void UpdateConnectionStatus(const std::string& message);

    // Logs the state; the screens follow it through ShowStateScreens.
    void SetState(MenuState state);
    // Logs and stores the status of the menu backdrop scene.
    void InvokeSceneLoadStatusChange(MenuSceneStatus status);
    // Starts the disconnect flow once per loss; ignored while already dead and disconnected.
    void OnDisconnectButton(ClientDisconnectReason reason);
    // The local character is set up: the in-game HUD replaces the queue screen and the flags of a
    // pending gun switch, a death or a server switch are over.
    void OnCharacterInstantiated();
    // The server confirmed a weapon swap: the switch is over and the HUD shows the selected gun.
    void UpdateWeaponUI(int index);
    // The server's place in its spawn queue for this player and the estimated wait in seconds.
    void OnRecieveQueueData(int QueueNumber, float Delay);

    MenuState LastKnownMenuState = MenuState::InMenu;
    // False until sign-in has succeeded.
    bool canLoadMenuScene = false;
    MenuSceneStatus menuSceneStaus = MenuSceneStatus::None;
    bool isGameFirstTimePlaying = false;
    bool isPlayerSwitchingGun = false;
    bool isPlayerDeadAndDisconnected = false;
    ClientDisconnectReason lastDisconnectReason = ClientDisconnectReason::None;
    bool isPlayerSwitchingServer = false;
    // Survival time and kill count carried to the next server; zero after a leave or a death.
    PlayerPersistedData playerPersistedData;
    bool isSpectateCameraMovingRight = false;

    std::function<void(MenuState)> ShowStateScreens;
    // The killed branch of the disconnect flow (respawn request and game-over queue screen).
    std::function<void()> OnPlayerKilled;

    // Hooks the screens fill in: the main menu's selected character (CurrentIndex) and the status
    // label. Unset, the character index is 0 and the status is only logged.
    std::function<int()> SelectedCharacterIndex;
    std::function<void(const std::string&)> ShowStatusText;
    // The in-game HUD screen and the queue screen's place and countdown; unset, nothing is shown.
    std::function<void()> ShowInGameHud;
    std::function<void(int, float)> ShowQueueData;
    // The HUD's refresh of the selected gun after a confirmed swap; unset, nothing is shown.
    std::function<void()> OnWeaponSwapComplete;
};

}  // namespace game
