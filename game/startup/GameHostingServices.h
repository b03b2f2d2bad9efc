// The dedicated server's place in the services' fleet: it registers once its server world is ready,
// admits only players carrying a connect token from the fleet's matchmaker, reports its player
// count, and leaves the fleet again when it is disposed.
#pragma once

#include "engine/core/Settings.h"
#include "engine/core/Tasks.h"
#include "engine/net/ConnectToken.h"
#include "engine/services/ServicesConfig.h"
#include "game/online/GameServerInfo.h"

#include <functional>
#include <memory>
#include <string>

namespace bm {
class ServicesClient;
}

namespace game {

class GameHostingServices {
public:
    // The address players reach this server at, as it is registered and as tokens name it.
    static constexpr const char* kPublicAddressEnv = "BRACKMOOR_SERVER_PUBLIC_ADDRESS";
    static constexpr const char* kPublicAddressSetting = "ServerPublicAddress";
    static constexpr const char* kDefaultPublicAddress = "127.0.0.1";
    // An operator's own connect-token key (64 hex digits); without one the fleet makes a key. The
    // key registered is one this process derives from it at start (see ProcessKey).
    static constexpr const char* kConnectKeyEnv = "BRACKMOOR_CONNECT_TOKEN_KEY";
    static constexpr const char* kConnectKeySetting = "ServerConnectTokenKey";
    // "1" or "true": run open, for local play: stay out of the fleet and admit players without
    // connect tokens even when a server credential is configured (also "--open" on the command line).
    static constexpr const char* kOpenEnv = "BRACKMOOR_SERVER_OPEN";
    static constexpr const char* kOpenSetting = "ServerOpen";
    // How long the registration waits for a server world that listens and has its map loaded.
    static constexpr double kReadyTimeoutMs = 60'000.0;
    static constexpr double kReadyPollMs = 100.0;
    // A server with a credential that cannot register tries again after this, doubling up to the
    // maximum, and admits nobody meanwhile.
    static constexpr double kFirstRetryMs = 1000.0;
    static constexpr double kMaxRetryMs = 60'000.0;

    explicit GameHostingServices(bm::ServicesClient& services, bm::Tasks& tasks = bm::Tasks::Default(),
                                 const bm::Settings& settings = bm::Settings::Default(),
                                 bm::ServicesConfig::GetEnv getEnv = bm::ServicesConfig::GetEnv(&std::getenv));
    ~GameHostingServices();
    GameHostingServices(const GameHostingServices&) = delete;
    GameHostingServices& operator=(const GameHostingServices&) = delete;

    // `done` gets true once the server is registered and requires connect tokens, false when it
    // could not be registered (logged) or runs open. A server with a credential (configured for
    // the fleet) admits nobody until it is registered and keeps trying; one without a credential,
    // or told to run open, admits everyone.
    void StartGameServicesAsync(const std::string& serverEndpoint, const GameServerInfo& info,
                                std::function<void(bool)> done);
    // Stops the heartbeat and takes the server out of the fleet. Also run by the destructor.
    void Dispose();

    // True while the removal that Dispose sent has no answer yet; shutdown waits on it.
    bool IsLeaving() const;

    // A key for this process only, derived from the operator's with a random id: tokens sealed
    // for an earlier run of the server cannot be used after a restart.
    static bm::ConnectTokenKey ProcessKey(const bm::ConnectTokenKey& operatorKey);

    // Shared with the answers and delays still on their way, which may arrive after this object
    // has gone.
    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace game
