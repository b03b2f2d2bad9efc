// Creating worlds by role, and the process-wide netcode start-up settings: the requested play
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

class ClientServerBootstrap {
public:
    enum class PlayType { Client, Server, ClientAndServer };

    // What this run plays as: the game's build and command line decide; defaults to both.
    static PlayType RequestedPlayType;
    // Non-zero: server worlds listen on DefaultListenAddress with this port and client worlds
    // connect to DefaultConnectAddress with it as soon as they are created.
    static uint16_t AutoConnectPort;
    static Endpoint DefaultConnectAddress;
    static Endpoint DefaultListenAddress;
    // Set from settings or the environment (never from code); servers then require tokens. The
    // public endpoint is what tokens must name (any-address: only the port is checked).
    static std::optional<ConnectTokenKey> ServerConnectTokenKey;
    static Endpoint ServerPublicEndpoint;
    // A server in a fleet whose key is not known yet: server worlds created while this is set
    // refuse every connection until they are given a key.
    static bool ServerRequiresConnectTokens;

    // The hook for every world created from now on; null restores the default.
    static void SetDriverConstructor(std::unique_ptr<INetworkDriverConstructor> constructor);
    static INetworkDriverConstructor& DriverConstructor();
    // The systems new worlds get (the netcode's and the game's). Must outlive the worlds.
    static void SetSystemRegistry(const SystemRegistry* registry);
    static const SystemRegistry* Registry();

    static World& CreateLocalWorld(const std::string& name);
    static World& CreateServerWorld(const std::string& name);
    static World& CreateClientWorld(const std::string& name);
    // A client world without presentation that connects like a client (to the main client's
    // server when there is one, else to the default endpoint) and sends input commands.
    static World& CreateThinClientWorld();

    // Disposes every world made here and forgets them (tests and shutdown).
    static void DisposeAllWorlds();

private:
    static World& Create(const std::string& name, WorldFlags flags);
};

}  // namespace bm
