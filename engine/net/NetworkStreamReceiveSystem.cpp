// The netcode singletons of a world, auto-connect and the receive step.
#include "engine/net/NetworkStreamReceiveSystem.h"

#include "engine/core/Log.h"
#include "engine/net/ClientServerBootstrap.h"
#include "engine/net/ClientServerTickRate.h"
#include "engine/net/NetworkStreamDriver.h"
#include "engine/net/NetworkTime.h"

namespace bm {

void NetworkStreamReceiveSystem::OnCreate() {
    World& world = GetWorld();
    const bool isServer = HasAny(world.Flags(), WorldFlags::Server);
    // A world made without a bootstrap gets the default drivers and no auto-connect or tokens.
    ClientServerBootstrap* const bootstrap = ClientServerBootstrap::Current();
    DefaultDriverConstructor defaultConstructor;
    INetworkDriverConstructor& constructor = bootstrap ? bootstrap->DriverConstructor() : defaultConstructor;
    NetworkDriverStore store;
    if (isServer) {
        constructor.CreateServerDriver(world, store);
    } else {
        constructor.CreateClientDriver(world, store);
    }
    const NetworkSettings settings =
        store.settings.value_or(isServer ? DefaultServerNetworkSettings() : DefaultClientNetworkSettings());
    stream_ = std::make_unique<NetworkStream>(world, isServer, settings);
    if (isServer && bootstrap && bootstrap->ServerRequiresConnectTokens) stream_->RequireConnectTokens();
    if (isServer && bootstrap && bootstrap->ServerConnectTokenKey)
        stream_->RequireConnectTokens(*bootstrap->ServerConnectTokenKey, bootstrap->ServerPublicEndpoint);

    world.AddComponent(world.CreateEntity(), NetworkStreamDriver{stream_.get()});
    world.AddComponent(world.CreateEntity(), NetworkTime{});
    world.AddComponent(world.CreateEntity(), UniqueInputTickMap{&stream_->UniqueTicks()});
    if (isServer) {
        world.AddComponent(world.CreateEntity(), ClientServerTickRate::Defaults());
    }
}

void NetworkStreamReceiveSystem::OnStartRunning() {
    const ClientServerBootstrap* const bootstrap = ClientServerBootstrap::Current();
    if (bootstrap == nullptr || bootstrap->AutoConnectPort == 0 || started_) return;
    started_ = true;
    const uint16_t port = bootstrap->AutoConnectPort;
    if (stream_->IsServer()) {
        stream_->Listen(bootstrap->DefaultListenAddress.WithPort(port));
        return;
    }
    // Thin clients follow the main client's server when there is one.
    Endpoint target = bootstrap->DefaultConnectAddress.WithPort(port);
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

void NetworkStreamReceiveSystem::OnUpdate() {
    // The transport's snapshot rate outranks whatever else set the network rate (game resources
    // write it when a match starts), and before any handshake tells a client the rate.
    const int snapshotRate = stream_->Driver().Settings().snapshotRate;
    if (stream_->IsServer() && snapshotRate > 0 && GetWorld().HasSingleton<ClientServerTickRate>()) {
        ClientServerTickRate& rate = GetWorld().GetSingletonRW<ClientServerTickRate>();
        if (rate.NetworkTickRate != snapshotRate) rate.NetworkTickRate = snapshotRate;
    }
    stream_->ReceiveUpdate();
}

void NetworkStreamReceiveSystem::OnDestroy() {
    // The singleton must not outlive what it points to.
    NetworkStreamDriver driver;
    if (GetWorld().TryGetSingleton(driver)) GetWorld().SetSingleton(NetworkStreamDriver{});
    stream_.reset();
}

}  // namespace bm
