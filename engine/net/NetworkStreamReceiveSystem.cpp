// The netcode singletons of a world, auto-connect, the receive and send steps and the client's
// estimate of the server clock.
#include "engine/net/NetworkStreamReceiveSystem.h"

#include "engine/core/Log.h"
#include "engine/net/ClientServerBootstrap.h"
#include "engine/net/NetworkStreamDriver.h"
#include "engine/net/NetworkTime.h"

#include <algorithm>
#include <cmath>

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
    if (isServer && ClientServerBootstrap::ServerConnectTokenKey)
        stream_->RequireConnectTokens(*ClientServerBootstrap::ServerConnectTokenKey, ClientServerBootstrap::ServerPublicEndpoint);

    world.AddComponent(world.CreateEntity(), NetworkStreamDriver{stream_.get()});
    world.AddComponent(world.CreateEntity(), NetworkTime{});
    world.AddComponent(world.CreateEntity(), UniqueInputTickMap{&stream_->UniqueTicks()});
    if (isServer) {
        ClientServerTickRate rate;
        rate.ResolveDefaults();
        world.AddComponent(world.CreateEntity(), rate);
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

void NetworkTimeSystem::OnUpdate() {
    World& world = GetWorld();
    NetworkStreamDriver driver;
    if (!world.TryGetSingleton(driver) || !driver.Stream) return;
    NetworkStream& stream = *driver.Stream;
    NetworkStream::ClientClock& clock = stream.Clock();
    NetworkStream::Connection* connection = stream.ClientConnection();
    if (!clock.started || connection == nullptr) return;

    ClientServerTickRate rate;
    world.TryGetSingleton(rate);
    rate.ResolveDefaults();
    const double ticksPerSecond = rate.SimulationTickRate;
    const double now = world.Time().ElapsedTime;
    const double rttSeconds = stream.Driver().Stats(connection->link).roundTripTimeMs / 1000.0;

    // Unwrapped index of the last server tick, kept continuous with the predicted index.
    const double base = clock.lastServerTick.TickIndexForValidTick();
    const double estimatedServer = base + (now - clock.lastServerTickAt) * ticksPerSecond;
    // Commands that arrived late (age below zero) ask for more lead.
    const double lateBy = std::max(0.0, -clock.commandAge / 256.0);
    const double target = estimatedServer + rttSeconds * 0.5 * ticksPerSecond + PredictionMarginTicks + lateBy;

    double predicted = clock.predictedTick + world.Time().DeltaTime * ticksPerSecond * clock.timeScale;
    const double error = target - predicted;
    if (std::abs(error) > 10.0) {
        predicted = target;
        clock.timeScale = 1.0;
    } else {
        // Steer gently so ticks are neither skipped nor repeated.
        clock.timeScale = 1.0 + std::clamp(error * 0.05, -0.1, 0.1);
    }
    // Never run backwards: a tick once predicted stays predicted.
    predicted = std::max(predicted, clock.predictedTick);
    clock.predictedTick = predicted;

    auto& time = world.GetSingletonRW<NetworkTime>();
    const auto whole = static_cast<uint32_t>(std::floor(predicted));
    time.ServerTick = NetworkTick(whole);
    time.ServerTickFraction = static_cast<float>(predicted - std::floor(predicted));
    const double interpolation = std::max(0.0, estimatedServer - InterpolationDelayTicks);
    time.InterpolationTick = NetworkTick(static_cast<uint32_t>(std::floor(interpolation)));
    time.InterpolationTickFraction = static_cast<float>(interpolation - std::floor(interpolation));
}

void NetworkStreamSendSystem::OnUpdate() {
    World& world = GetWorld();
    NetworkStreamDriver driver;
    if (!world.TryGetSingleton(driver) || !driver.Stream) return;
    NetworkTime time;
    world.TryGetSingleton(time);
    driver.Stream->SendUpdate(time.ServerTick);
}

}  // namespace bm
