// The spectator queue screen: which spectator camera is shown. Registered under
// ScreenName::QueuesScreen while it exists.
#pragma once

#include "game/ui/BaseUI.h"

namespace game {

class QueuesScreen : public BaseUI {
public:
    QueuesScreen();
    ~QueuesScreen() override;
    QueuesScreen(const QueuesScreen&) = delete;
    QueuesScreen& operator=(const QueuesScreen&) = delete;

    void ChangeCameraUI(int Index);

    int currentCameraIndex = 0;
};

}  // namespace game
