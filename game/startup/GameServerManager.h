// The dedicated server's services side: initialises the online services for the resource's
// environment, starts the day-night clock and configuration polling, and registers the server
// with the hosting service. Lives on a scene object that survives scene loads.
#pragma once

#include "engine/scene/Behaviour.h"
#include "game/online/GameServerInfo_Data.h"
#include "game/startup/GameHostingServices.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace bm {
class ServicesClient;
}

namespace game {

class GameServerManager : public bm::Behaviour {
public:
    // The online-services wrapper the manager initialises.
    struct PlayerAuthentication {
        bm::ServicesClient* services = nullptr;
    };

    void Init(const GameServerInfo_Data& resource, bm::ServicesClient& services);
    // `done` gets false (after the warning) when the services could not be initialised.
    void InitServices(const std::string& environment, const std::optional<std::string>& profileName,
                      std::function<void(bool)> done);
    void TryStartServer(const std::string& endpoint);

    GameServerInfo_Data serverInfo;
    std::unique_ptr<GameHostingServices> gameHostingServices;
    std::unique_ptr<PlayerAuthentication> m_AuthService;

private:
    // Signs in with the server credential when one is configured, then runs `then` either way.
    void SignInAsServer(std::function<void()> then);
    bool ContinueInitServices(const std::optional<std::string>& profileName);
};

}  // namespace game
