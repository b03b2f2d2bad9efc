// The hook that decides the transport settings of every client and server world created after it
// is installed. The game installs its own at start-up; without one the defaults below apply.
#pragma once

#include "engine/net/NetworkSettings.h"

#include <optional>

namespace bm {

class World;

// Where a constructor puts the driver it registers for a world.
struct NetworkDriverStore {
    std::optional<NetworkSettings> settings;

    void RegisterDriver(const NetworkSettings& networkSettings) { settings = networkSettings; }
};

// The transport settings a client world gets by default.
NetworkSettings DefaultClientNetworkSettings();
// Server defaults; playerCount sizes the host (0: the default size).
NetworkSettings DefaultServerNetworkSettings(int playerCount = 0);

class INetworkDriverConstructor {
public:
    virtual ~INetworkDriverConstructor() = default;
    virtual void CreateClientDriver(World& world, NetworkDriverStore& store) = 0;
    virtual void CreateServerDriver(World& world, NetworkDriverStore& store) = 0;
};

class DefaultDriverConstructor : public INetworkDriverConstructor {
public:
    void CreateClientDriver(World&, NetworkDriverStore& store) override { store.RegisterDriver(DefaultClientNetworkSettings()); }
    void CreateServerDriver(World&, NetworkDriverStore& store) override { store.RegisterDriver(DefaultServerNetworkSettings()); }
};

}  // namespace bm
