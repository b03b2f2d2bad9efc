// The first code of a run: installs the game's driver constructor, reads the command line and
// creates either the thin-client worlds it asks for or the local world "Default World". Also the
// dedicated-server start, which asks world management for a server world on the "-port" port.
#pragma once

#include "engine/net/ClientServerBootstrap.h"
#include "engine/net/Endpoint.h"
#include "game/online/DedicatedServerSettings.h"
#include "game/online/GameServerInfo_Data.h"
#include "game/online/HostedGameInfo.h"

#include <cstdint>
#include <optional>
#include <string>

namespace bm {
class SceneManager;
class ServicesClient;
}  // namespace bm

namespace game {

// The program's (or a test fixture's) one bootstrap: the netcode settings of the run and the
// hosted game-service resource, with the start-up steps that use them.
class NetCodeBootstrap : public bm::ClientServerBootstrap, public HostedGameInfo {
public:
    static constexpr const char* kGameServiceDataName = "GameServiceData";
    static constexpr uint16_t kDefaultServerPort = 7979;

    // 127.0.0.1:7979, built anew on each read.
    static bm::Endpoint DefaultServerEndpoint() { return bm::Endpoint::LoopbackIpv4(kDefaultServerPort); }

    // gameInfo (HostedGameInfo's): the game-service resource, loaded by the dedicated-server start.
    // The fixed servers of the local-host game mode.
    std::optional<DedicatedServerSettings> dedicatedServerSettings;

    // What the server start needs of the program.
    struct HostingContext {
        bm::SceneManager* scenes = nullptr;
        bm::ServicesClient* services = nullptr;
        const bm::Resources* resources = nullptr;
    };

    // The default world name is not used; always true, so no other worlds are made.
    bool Initialize(const std::string& defaultWorldName);
    bool TryCreateThinClientsIfRequested();

    // Loads the resource, starts the services side and asks for the server world. Continues on
    // the main thread as the services answer.
    void TryStartHosting(const HostingContext& context);
    void CreateDedicatedServerHostingRequest(uint16_t port);
    // Host and local join on one port, for a run that plays client and server.
    void CreateServerHostingRequest(uint16_t port, const HostingContext& context);
};

}  // namespace game
