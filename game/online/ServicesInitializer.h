// Starts the online services in the environment that the game-service resource names; the start
// screen awaits it before any sign-in.
#pragma once

#include <functional>

namespace bm {
class Resources;
}

namespace game {

class ServicesInitializer {
public:
    // `done(started)` runs on the main thread. A missing resource is logged and starts nothing.
    static void InitializeServices(std::function<void(bool started)> done, const bm::Resources* resources = nullptr);
};

}  // namespace game
