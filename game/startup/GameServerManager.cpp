// Services initialisation and hosting registration of the dedicated server.
#include "game/startup/GameServerManager.h"

#include "engine/core/Log.h"
#include "engine/net/ClientServerBootstrap.h"
#include "engine/scene/SceneManager.h"
#include "engine/services/ServicesClient.h"
#include "game/world/ChangeMaterialProperty.h"

#include <cctype>
#include <exception>

namespace game {

namespace {

// Brings up the online services through a chain of callbacks and then registers the server for
// hosting. Init must run first, since it makes the wrapper that the later steps reach the services
// client through. InitServices initialises that client, signs in as a server where that applies,
// and then creates the hosting object TryStartServer needs; until then TryStartServer only logs a
// warning. A failed initialisation ends the chain, a failed sign-in does not.
std::string CleanProfileName(const std::string& name) {
    std::string cleaned;
    for (const char c : name) {
        // isalnum is undefined for negative char values, so bytes above 127 are made unsigned
        // first. As an example, "Host_1-a" becomes "Host1-a".
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == ' ' || c == '-') cleaned.push_back(c);
    }
    return cleaned;
}

}  // namespace

void GameServerManager::Init(const GameServerInfo_Data& resource, bm::ServicesClient& services) {
    // The service callbacks below capture this, so the manager has to outlive them, even across a
    // scene load.
    Object().Manager().DontDestroyOnLoad(Object());
    serverInfo = resource;
    // The wrapper holds a plain pointer: the client is not owned here and must outlive its use by
    // the manager.
    m_AuthService = std::make_unique<PlayerAuthentication>(PlayerAuthentication{&services});
}

void GameServerManager::InitServices(const std::string& environment, const std::optional<std::string>& profileName,
                                     std::function<void(bool)> done) {
    // Without a prior Init, done(false) runs before this method returns; otherwise done runs from
    // the callbacks.
    if (!m_AuthService || !m_AuthService->services) {
        bm::Log::Warning("Game Service Initialization failed, continuing without.\n{0}", "the manager was not initialised");
        done(false);
        return;
    }
    if (profileName) bm::Log::Info("[GameServerManager] Services profile '{0}'", CleanProfileName(*profileName));
    m_AuthService->services->Initialize(environment).Then(
        [this, environment, profileName, done](bm::ServiceResult<bm::ServiceNothing>& result) {
            if (!result.Ok()) {
                bm::Log::Warning("Game Service Initialization failed, continuing without.\n{0}", result.Error());
                done(false);
                return;
            }
            bm::Log::Info("[GameServerManager] Online services initialised for environment '{0}'", environment);
            SignInAsServer([this, profileName, done] {
                bool ok = false;
                try {
                    ok = ContinueInitServices(profileName);
                } catch (const std::exception& error) {
                    bm::Log::Warning("Game Service Initialization failed, continuing without.\n{0}", error.what());
                }
                // Called outside the try, so an exception thrown by done itself is not logged as a
                // failed initialisation and cannot lead to a second call.
                done(ok);
            });
        });
}

void GameServerManager::SignInAsServer(std::function<void()> then) {
    bm::ServicesClient& services = *m_AuthService->services;
    const auto session = services.Session();
    // A local host shares the process's services client with its player, whose session stays.
    const bm::ClientServerBootstrap* bootstrap = bm::ClientServerBootstrap::Current();
    // No bootstrap counts as not dedicated. A dedicated server signs in unless it already holds a
    // session with the server role; a session with another role is not enough.
    const bool dedicated = bootstrap && bootstrap->RequestedPlayType == bm::ClientServerBootstrap::PlayType::Server;
    if (!dedicated || (services.IsSignedIn() && session && session->role == "server")) {
        then();
        return;
    }
    // Without a server session the match's leaderboard and player-count calls are skipped, as in
    // an outage; the server itself plays on either way.
    services.SignInAsServer(serverInfo.Data.Name).Then([then = std::move(then)](bm::ServiceResult<bm::ServicesSession>& signedIn) {
        if (signedIn.Ok()) {
            bm::Log::Info("[GameServerManager] Signed in to the online services as server {0}", signedIn.Value().playerName);
        } else if (signedIn.Code() == "no_credential") {
            bm::Log::Info("[GameServerManager] No server credential is configured; running without a server session");
        } else {
            bm::Log::Warning("[GameServerManager] Server sign-in failed, running without a server session: {0}", signedIn.Error());
        }
        then();
    });
}

// Failure shows only as an exception, which InitServices turns into false. A missing session just
// leaves the logged id empty.
bool GameServerManager::ContinueInitServices(const std::optional<std::string>& profileName) {
    const std::string name = profileName ? CleanProfileName(*profileName) : "default_Server_Player";
    const auto session = m_AuthService->services->Session();
    const std::string playerId = session ? session->playerId : "";
    bm::Log::Info("[GameServerManager] Server signed in as {0}({1})", name, playerId);
    // If the chain runs again, this assignment destroys the earlier hosting object, whose
    // destructor takes the server out of the fleet.
    gameHostingServices = std::make_unique<GameHostingServices>(*m_AuthService->services);
    if (ChangeMaterialProperty::Instance != nullptr) {
        ChangeMaterialProperty::Instance->StartStopDayNightCycleOnServer(true);
        ChangeMaterialProperty::Instance->GetServerGameConfigData();
    } else {
        bm::Log::Warning("[GameServerManager] ChangeMaterialProperty is missing: no day-night clock and no server configuration");
    }
    return true;
}

void GameServerManager::TryStartServer(const std::string& endpoint) {
    if (!gameHostingServices) {
        bm::Log::Warning("Failed to start Game server on {0}", endpoint);
        return;
    }
    try {
        // The callback holds copies of the endpoint and text and not this, so it can run after the
        // manager is gone. It also gets false when the server runs open, so the warning appears
        // then too.
        gameHostingServices->StartGameServicesAsync(endpoint, serverInfo.Data, [endpoint, text = serverInfo.Data.ToString()](bool started) {
            if (started) {
                bm::Log::Info("Started Game Server Hosting on {0} with:\n{1}!", endpoint, text);
            } else {
                bm::Log::Warning("Failed to start Game server on {0}", endpoint);
            }
        });
    } catch (const std::exception& error) {
        // Reached only by exceptions thrown during the call itself; a later failure to register
        // arrives as started being false.
        bm::Log::Error("Exception when starting Game server on {0}.\n{1}", endpoint, error.what());
    }
}

}  // namespace game
