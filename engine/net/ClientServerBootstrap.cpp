// World creation by role. Worlds made here are owned here until disposed.
#include "engine/net/ClientServerBootstrap.h"

#include "engine/core/Log.h"

#include <fmt/format.h>

namespace bm {

ClientServerBootstrap::PlayType ClientServerBootstrap::RequestedPlayType = ClientServerBootstrap::PlayType::ClientAndServer;
uint16_t ClientServerBootstrap::AutoConnectPort = 0;
Endpoint ClientServerBootstrap::DefaultConnectAddress = Endpoint::LoopbackIpv4();
Endpoint ClientServerBootstrap::DefaultListenAddress = Endpoint::AnyIpv4();
std::optional<ConnectTokenKey> ClientServerBootstrap::ServerConnectTokenKey;
Endpoint ClientServerBootstrap::ServerPublicEndpoint = Endpoint::AnyIpv4();
bool ClientServerBootstrap::ServerRequiresConnectTokens = false;

namespace {
std::unique_ptr<INetworkDriverConstructor>& Constructor() {
    static std::unique_ptr<INetworkDriverConstructor> constructor;
    return constructor;
}
const SystemRegistry*& RegistryRef() {
    static const SystemRegistry* registry = nullptr;
    return registry;
}
std::vector<std::unique_ptr<World>>& OwnedWorlds() {
    static std::vector<std::unique_ptr<World>> worlds;
    return worlds;
}
int& ThinClientCount() {
    static int count = 0;
    return count;
}
}  // namespace

NetworkSettings DefaultClientNetworkSettings() {
    NetworkSettings s;
    s.maxConnections = 1;
    return s;
}

NetworkSettings DefaultServerNetworkSettings(int playerCount) {
    NetworkSettings s;
    s.maxConnections = playerCount > 0 ? playerCount : 1024;
    return s;
}

void ClientServerBootstrap::SetDriverConstructor(std::unique_ptr<INetworkDriverConstructor> constructor) {
    Constructor() = std::move(constructor);
}

INetworkDriverConstructor& ClientServerBootstrap::DriverConstructor() {
    if (!Constructor()) Constructor() = std::make_unique<DefaultDriverConstructor>();
    return *Constructor();
}

void ClientServerBootstrap::SetSystemRegistry(const SystemRegistry* registry) { RegistryRef() = registry; }
const SystemRegistry* ClientServerBootstrap::Registry() { return RegistryRef(); }

World& ClientServerBootstrap::Create(const std::string& name, WorldFlags flags) {
    auto world = std::make_unique<World>(name, WorldFlags::Game | flags);
    if (RegistryRef() != nullptr) {
        world->CreateSystems(*RegistryRef());
    } else {
        Log::Error("[Net] No system registry set: world {0} runs no systems", name);
    }
    OwnedWorlds().push_back(std::move(world));
    return *OwnedWorlds().back();
}

World& ClientServerBootstrap::CreateLocalWorld(const std::string& name) { return Create(name, WorldFlags::Local); }
World& ClientServerBootstrap::CreateServerWorld(const std::string& name) { return Create(name, WorldFlags::Server); }
World& ClientServerBootstrap::CreateClientWorld(const std::string& name) { return Create(name, WorldFlags::Client); }

World& ClientServerBootstrap::CreateThinClientWorld() {
    return Create(fmt::format("ThinClientWorld{0}", ++ThinClientCount()), WorldFlags::ThinClient);
}

void ClientServerBootstrap::DisposeAllWorlds() {
    auto& worlds = OwnedWorlds();
    // Newest first, so client worlds go before the server they talk to.
    for (auto it = worlds.rbegin(); it != worlds.rend(); ++it)
        if ((*it)->IsCreated()) (*it)->Dispose();
    worlds.clear();
    ThinClientCount() = 0;
}

}  // namespace bm
