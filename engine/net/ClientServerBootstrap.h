// Creating worlds by role, with the netcode start-up settings of one run: the requested play
// type, the auto-connect port with its default addresses, the driver-constructor hook, the
// connect-token key of server worlds, and the system registry that new worlds are built from.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "engine/ecs/World.h"
#include "engine/net/ConnectToken.h"
#include "engine/net/Endpoint.h"
#include "engine/net/NetworkDriverConstructor.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bm {

// One instance per run, owned by the program (or a test fixture). While it lives it is the
// declared singleton Current(), through which the netcode's systems read its settings; a newer
// instance takes over until it goes, then the older one is current again.
class ClientServerBootstrap {
public:
    enum class PlayType { Client, Server, ClientAndServer };

    ClientServerBootstrap();
    virtual ~ClientServerBootstrap();
    ClientServerBootstrap(const ClientServerBootstrap&) = delete;
    ClientServerBootstrap& operator=(const ClientServerBootstrap&) = delete;

    // The live bootstrap made last; null when there is none (worlds made without one).
    static ClientServerBootstrap* Current();
    // Current() for code that only runs under a bootstrap; a missing one is a wiring fault.
    static ClientServerBootstrap& Instance();

    // What this run plays as: the game's build and command line decide; defaults to both.
    PlayType RequestedPlayType = PlayType::ClientAndServer;
    // Non-zero: server worlds listen on DefaultListenAddress with this port and client worlds
    // connect to DefaultConnectAddress with it as soon as they are created.
    uint16_t AutoConnectPort = 0;
    Endpoint DefaultConnectAddress = Endpoint::LoopbackIpv4();
    Endpoint DefaultListenAddress = Endpoint::AnyIpv4();
    // Set from settings or the environment (never from code); servers then require tokens. The
    // public endpoint is what tokens must name (any-address: only the port is checked).
    std::optional<ConnectTokenKey> ServerConnectTokenKey;
    Endpoint ServerPublicEndpoint = Endpoint::AnyIpv4();
    // A server in a fleet whose key is not known yet: server worlds created while this is set
    // refuse every connection until they are given a key.
    bool ServerRequiresConnectTokens = false;

    // The hook for every world created from now on; null restores the default.
    void SetDriverConstructor(std::unique_ptr<INetworkDriverConstructor> constructor);
    INetworkDriverConstructor& DriverConstructor();
    // The systems new worlds get (the netcode's and the game's). Must outlive the worlds.
    void SetSystemRegistry(const SystemRegistry* registry);
    const SystemRegistry* Registry() const;

    World& CreateLocalWorld(const std::string& name);
    World& CreateServerWorld(const std::string& name);
    World& CreateClientWorld(const std::string& name);
    // A client world without presentation that connects like a client (to the main client's
    // server when there is one, else to the default endpoint) and sends input commands.
    World& CreateThinClientWorld();

    // Disposes every world made here and forgets them (tests and shutdown).
    void DisposeAllWorlds();

private:
    World& Create(const std::string& name, WorldFlags flags);

    std::unique_ptr<INetworkDriverConstructor> driverConstructor_;
    const SystemRegistry* registry_ = nullptr;
    std::vector<std::unique_ptr<World>> worlds_;
    int thinClientCount_ = 0;
};

}  // namespace bm
