// Spectator queue screen: the camera index it shows.
#include "game/ui/QueuesScreen.h"

#include "game/ui/ViewController.h"

namespace game {

QueuesScreen::QueuesScreen() { ViewController::RegisterScreen(ScreenName::QueuesScreen, this); }

QueuesScreen::~QueuesScreen() { ViewController::UnregisterScreen(ScreenName::QueuesScreen, this); }

void QueuesScreen::ChangeCameraUI(int Index) { currentCameraIndex = Index; }

}  // namespace game
