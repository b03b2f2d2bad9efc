// The registry of screens by name: screens register themselves, callers look them up by type and
// name and get none when the screen is not registered.
#pragma once

#include "game/ui/BaseUI.h"
#include "game/ui/ScreenName.h"

namespace game {

class ViewController {
public:
    static void RegisterScreen(ScreenName name, BaseUI* screen);
    // Only removes the entry while it still names `screen`.
    static void UnregisterScreen(ScreenName name, const BaseUI* screen);
    static BaseUI* FindScreen(ScreenName name);

    template <typename T>
    static T* GetScreen(ScreenName name) {
        return dynamic_cast<T*>(FindScreen(name));
    }
};

}  // namespace game
