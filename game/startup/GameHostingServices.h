// The dedicated server's connection to the hosting side of the online services: readiness and
// the server's details for the fleet.
#pragma once

#include "game/startup/GameServerInfo.h"

#include <functional>
#include <string>

namespace bm {
class ServicesClient;
}

namespace game {

class GameHostingServices {
public:
    explicit GameHostingServices(bm::ServicesClient& services) : services_(services) {}

    // `done` gets true once the server is registered as ready, false when it could not be.
    void StartGameServicesAsync(const std::string& serverEndpoint, const GameServerInfo& info,
                                std::function<void(bool)> done);
    void Dispose() {}

private:
    bm::ServicesClient& services_;
};

}  // namespace game
