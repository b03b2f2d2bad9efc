// Join event and connection status of the menu controller.
#include "game/ui/MenuUIHandler.h"

#include "engine/core/Log.h"

namespace game {

MenuUIHandler* MenuUIHandler::Instance = nullptr;
MenuUIHandler::JoinEvent MenuUIHandler::OnJoinButtonCliecked;

MenuUIHandler::~MenuUIHandler() {
    if (Instance == this) Instance = nullptr;
}

bool MenuUIHandler::Awake() {
    if (Instance != nullptr && Instance != this) return false;
    Instance = this;
    return true;
}

void MenuUIHandler::InvokeJoinEvent(const std::string& port, const std::string& ip, bool joinAsSpectator, Map map) {
    const int selected = SelectedCharacterIndex ? SelectedCharacterIndex() : 0;
    bm::Log::Info("Currently Seleceted Player Index : {0}", selected);
    if (OnJoinButtonCliecked.HasSubscribers()) OnJoinButtonCliecked.Invoke(port, ip, joinAsSpectator, selected, map);
}

void MenuUIHandler::UpdateConnectionStatus(const std::string& message) {
    bm::Log::Info("[status] {0}", message);
    if (ShowStatusText) ShowStatusText(message);
}

}  // namespace game
