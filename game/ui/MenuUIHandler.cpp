// Join event and connection status of the menu controller.
#include "game/ui/MenuUIHandler.h"

#include "engine/core/Log.h"

namespace game {

// Passes the menu's actions on to the rest of the game and its status back to the display. Joining
// and disconnecting go out through static events, which do not depend on a live handler, while
// display changes go through optional callbacks that are skipped when unset. The flag
// isPlayerDeadAndDisconnected lets one disconnect through per character life.
MenuUIHandler* MenuUIHandler::Instance = nullptr;
MenuUIHandler::JoinEvent MenuUIHandler::OnJoinButtonCliecked;
bm::StaticEvent<> MenuUIHandler::OnDisconnectButtonCliecked;
bm::StaticEvent<> MenuUIHandler::OnServerSwitch;
bm::StaticEvent<int> MenuUIHandler::OnWeaponChange;

MenuUIHandler::~MenuUIHandler() {
    if (Instance == this) Instance = nullptr;
}

bool MenuUIHandler::Awake() {
    if (Instance != nullptr && Instance != this) return false;
    Instance = this;
    return true;
}

void MenuUIHandler::InvokeJoinEvent(const std::string& port, const std::string& ip, bool joinAsSpectator, Map map) {
    // Without a selection callback the join goes out with character 0.
    const int selected = SelectedCharacterIndex ? SelectedCharacterIndex() : 0;
    bm::Log::Info("Currently Seleceted Player Index : {0}", selected);
    if (OnJoinButtonCliecked.HasSubscribers()) OnJoinButtonCliecked.Invoke(port, ip, joinAsSpectator, selected, map);
}

void MenuUIHandler::UpdateConnectionStatus(const std::string& message) {
    bm::Log::Info("[status] {0}", message);
    if (ShowStatusText) ShowStatusText(message);
}

void MenuUIHandler::SetState(MenuState state) {
    bm::Log::Info("Current Menu State : [{0}]", MenuStateName(state));
    if (ShowStateScreens) ShowStateScreens(state);
}

void MenuUIHandler::InvokeSceneLoadStatusChange(MenuSceneStatus status) {
    bm::Log::Info("Menu Scene Load Status Changed to {0}", MenuSceneStatusName(status));
    menuSceneStaus = status;
}

void MenuUIHandler::OnDisconnectButton(ClientDisconnectReason reason) {
    // The first reason wins: later calls are ignored until OnCharacterInstantiated clears the
    // flag.
    if (isPlayerDeadAndDisconnected) return;
    isPlayerDeadAndDisconnected = true;
    lastDisconnectReason = reason;
    // A killed player takes the callback only; the return keeps the disconnect event's subscribers
    // from hearing of it.
    if (reason == ClientDisconnectReason::ClientGotKilled) {
        if (OnPlayerKilled) OnPlayerKilled();
        return;
    }
    if (OnDisconnectButtonCliecked.HasSubscribers()) OnDisconnectButtonCliecked.Invoke();
}

void MenuUIHandler::OnCharacterInstantiated() {
    // A new character ends any pending gun or server switch and re-arms OnDisconnectButton.
    isPlayerSwitchingGun = false;
    isPlayerDeadAndDisconnected = false;
    isPlayerSwitchingServer = false;
    if (ShowInGameHud) ShowInGameHud();
}

void MenuUIHandler::UpdateWeaponUI(int /*index*/) {
    // The swap counts as finished whichever weapon was chosen, so the index is not used.
    isPlayerSwitchingGun = false;
    if (OnWeaponSwapComplete) OnWeaponSwapComplete();
}

void MenuUIHandler::OnRecieveQueueData(int QueueNumber, float Delay) {
    if (ShowQueueData) ShowQueueData(QueueNumber, Delay);
}

}  // namespace game
