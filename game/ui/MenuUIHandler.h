// The in-game menu controller: ties the menus to the networked match. For now only the join event
// and the connection-status line that matchmaking uses; screens reach it through narrow hooks.
#pragma once

#include "engine/scene/StaticEvent.h"
#include "game/startup/Map.h"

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

    // Hooks the screens fill in: the main menu's selected character (CurrentIndex) and the status
    // label. Unset, the character index is 0 and the status is only logged.
    std::function<int()> SelectedCharacterIndex;
    std::function<void(const std::string&)> ShowStatusText;
};

}  // namespace game
