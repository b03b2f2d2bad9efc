// Connection helpers shared by the start-up code: the local world, disposing the running worlds,
// and a direct start of a client, a server or both straight from an address and a port.
#pragma once

#include "engine/net/Endpoint.h"

#include <cstdint>
#include <string>

namespace game {

class ServerConnectionUtils {
public:
    static constexpr const char* kLocalWorldName = "Default World";
    static constexpr const char* kServerWorldName = "ServerWorld";
    static constexpr const char* kClientWorldName = "ClientWorld";

    // Set while a direct start runs.
    static bool IsTryingToConnect;

    static void CreateDefaultWorld();
    // Disposes every running world except thin-client worlds.
    static void DestroyActiveSimulationWorld();

    static void RequestConnection(const std::string& address, uint16_t port);
    static void StartClientServer(const bm::Endpoint& target);
    static void StartServer(const bm::Endpoint& target);
    static void ConnectToServer(const bm::Endpoint& target);
};

}  // namespace game
