// The controls screen's single instance.
#include "game/ui/InGamePlayerControlsScreen.h"

namespace game {

// Lets the first screen to wake hold Instance until it is destroyed; a second screen is refused
// and its destruction leaves the holder in place.
InGamePlayerControlsScreen* InGamePlayerControlsScreen::Instance = nullptr;

InGamePlayerControlsScreen::~InGamePlayerControlsScreen() {
    if (Instance == this) Instance = nullptr;
}

bool InGamePlayerControlsScreen::Awake() {
    if (Instance != nullptr && Instance != this) return false;
    Instance = this;
    return true;
}

}  // namespace game
