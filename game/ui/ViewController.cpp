// Screen registry by name.
#include "game/ui/ViewController.h"

#include <unordered_map>

namespace game {

namespace {

// Keeps one process-wide map from screen name to a borrowed BaseUI pointer, built on first use so
// that a registration during static initialization already finds it. Registering under a taken
// name replaces the entry, and registering null clears it.
std::unordered_map<ScreenName, BaseUI*>& Screens() {
    static std::unordered_map<ScreenName, BaseUI*> screens;
    return screens;
}

}  // namespace

void ViewController::RegisterScreen(ScreenName name, BaseUI* screen) {
    if (screen == nullptr) {
        Screens().erase(name);
        return;
    }
    Screens()[name] = screen;
}

void ViewController::UnregisterScreen(ScreenName name, const BaseUI* screen) {
    const auto found = Screens().find(name);
    // After B replaces A under the same name, a late unregister from A no longer matches and
    // leaves B in place.
    if (found != Screens().end() && found->second == screen) Screens().erase(found);
}

BaseUI* ViewController::FindScreen(ScreenName name) {
    const auto found = Screens().find(name);
    return found == Screens().end() ? nullptr : found->second;
}

}  // namespace game
