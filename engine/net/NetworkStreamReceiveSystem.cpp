// The netcode singletons of a world, auto-connect and the receive step.
#include "engine/net/NetworkStreamReceiveSystem.h"

#include "engine/core/Log.h"
#include "engine/net/ClientServerBootstrap.h"
#include "engine/net/NetworkStreamDriver.h"
#include "engine/net/NetworkTime.h"

namespace bm {

void NetworkStreamReceiveSystem::OnCreate() {
    World& world = GetWorld();
    const bool isServer = HasAny(world.Flags(), WorldFlags::Server);
    NetworkDriverStore store;
    if (isServer) {
        ClientServerBootstrap::DriverConstructor().CreateServerDriver(world, store);
    } else {
        ClientServerBootstrap::DriverConstructor().CreateClientDriver(world, store);
    }
    const NetworkSettings settings =
        store.settings.value_or(isServer ? DefaultServerNetworkSettings() : DefaultClientNetworkSettings());
    stream_ = std::make_unique<NetworkStream>(world, isServer, settings);
    if (isServer && ClientServerBootstrap::ServerRequiresConnectTokens) stream_->RequireConnectTokens();
    if (isServer && ClientServerBootstrap::ServerConnectTokenKey)
        stream_->RequireConnectTokens(*ClientServerBootstrap::ServerConnectTokenKey, ClientServerBootstrap::ServerPublicEndpoint);

    world.AddComponent(world.CreateEntity(), NetworkStreamDriver{stream_.get()});
    world.AddComponent(world.CreateEntity(), NetworkTime{});
    world.AddComponent(world.CreateEntity(), UniqueInputTickMap{&stream_->UniqueTicks()});
    if (isServer) {
        world.AddComponent(world.CreateEntity(), ClientServerTickRate::Defaults());
    }
}

void NetworkStreamReceiveSystem::OnStartRunning() {
    if (ClientServerBootstrap::AutoConnectPort == 0 || started_) return;
    started_ = true;
    const uint16_t port = ClientServerBootstrap::AutoConnectPort;
    if (stream_->IsServer()) {
        stream_->Listen(ClientServerBootstrap::DefaultListenAddress.WithPort(port));
        return;
    }
    // Thin clients follow the main client's server when there is one.
    Endpoint target = ClientServerBootstrap::DefaultConnectAddress.WithPort(port);
    if (HasAny(GetWorld().Flags(), WorldFlags::ThinClient)) {
        for (World* other : World::All()) {
            if (other == &GetWorld() || !HasAny(other->Flags(), WorldFlags::Client)) continue;
            NetworkStreamDriver driver;
            if (other->TryGetSingleton(driver) && driver.Stream && driver.Stream->LastConnectEndpoint().IsValid()) {
                target = driver.Stream->LastConnectEndpoint();
                break;
            }
        }
    }
    stream_->Connect(target);
}

void NetworkStreamReceiveSystem::OnUpdate() { stream_->ReceiveUpdate(); }

void NetworkStreamReceiveSystem::OnDestroy() {
    // The singleton must not outlive what it points to.
    NetworkStreamDriver driver;
    if (GetWorld().TryGetSingleton(driver)) GetWorld().SetSingleton(NetworkStreamDriver{});
    stream_.reset();
}

}  // namespace bm
