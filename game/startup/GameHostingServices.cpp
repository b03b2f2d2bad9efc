// Hosting-service registration of a dedicated server.
#include "game/startup/GameHostingServices.h"

#include "engine/core/Log.h"
#include "engine/services/ServicesClient.h"

namespace game {

void GameHostingServices::StartGameServicesAsync(const std::string& serverEndpoint, const GameServerInfo& info,
                                                 std::function<void(bool)> done) {
    // The services client offers no fleet registration yet: the server runs unregistered, which
    // the caller reports like an outage of the hosting service.
    bm::Log::Warning("[GameHostingServices] Fleet registration is not available in the '{0}' environment; {1} ({2}) runs unregistered",
                     services_.Environment(), serverEndpoint, MapName(info.Map));
    done(false);
}

}  // namespace game
