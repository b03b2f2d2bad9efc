// The local world, world disposal and the direct starts.
#include "game/startup/ServerConnectionUtils.h"

#include "engine/core/Log.h"
#include "engine/ecs/World.h"
#include "engine/net/ClientServerBootstrap.h"
#include "engine/net/NetworkStreamDriver.h"
#include "game/startup/CommandLineConfig.h"
#include "game/startup/SceneController.h"

#include <exception>

namespace game {

// Replaces the running worlds with a local, client or server world and starts its network traffic.
// RequestConnection parses the address and picks a start by play type. Each start then disposes
// the old worlds, creates new ones, settles the default world, loads the game scene and finally
// listens or connects. This flag is shared by the starts and turns away a request made while one
// is running.
bool ServerConnectionUtils::IsTryingToConnect = false;

namespace {

// Any-address and loopback both count as local; the play-type choice and the starts' error logs
// rely on this.
bool IsLocalAddress(const bm::Endpoint& endpoint) { return endpoint.IsAny() || endpoint.IsLoopback(); }

// Call it after the old worlds are disposed. A surviving thin-client world that is already the
// default keeps its place.
void MakeDefaultIfNone(bm::World& world) {
    bm::World* current = bm::World::DefaultWorld();
    if (current == nullptr || !current->IsCreated()) bm::World::SetDefaultWorld(&world);
}

// A missing driver singleton and a refused listen end in the same logged error. Nothing is thrown,
// so the start carries on with its world in place.
void Listen(bm::World& world, const bm::Endpoint& endpoint) {
    bm::NetworkStreamDriver driver;
    if (!world.TryGetSingleton(driver) || !driver.Listen(endpoint))
        bm::Log::Error("[ServerConnectionUtils] '{0}' could not listen on {1}", world.Name(), endpoint.ToString());
}

// A null result from the driver means the attempt could not begin. A non-null one says only that
// connecting has started.
void Connect(bm::World& world, const bm::Endpoint& endpoint) {
    bm::NetworkStreamDriver driver;
    if (!world.TryGetSingleton(driver) || driver.Connect(endpoint).IsNull())
        bm::Log::Error("[ServerConnectionUtils] '{0}' could not start connecting to {1}", world.Name(), endpoint.ToString());
}

// Keeps IsTryingToConnect set for the length of one start, whatever way the start ends.
class ConnectAttempt {
public:
    // The flag is a plain bool, not a count, so attempts must not nest: the inner one's end would
    // clear it for the outer.
    ConnectAttempt() { ServerConnectionUtils::IsTryingToConnect = true; }
    ~ConnectAttempt() { ServerConnectionUtils::IsTryingToConnect = false; }
    // A copy's destructor would clear the flag while the original start is still running.
    ConnectAttempt(const ConnectAttempt&) = delete;
    ConnectAttempt& operator=(const ConnectAttempt&) = delete;
};

}  // namespace

// Disposes the old worlds first, so a default world among them is gone when MakeDefaultIfNone
// looks.
void ServerConnectionUtils::CreateDefaultWorld() {
    DestroyActiveSimulationWorld();
    bm::ClientServerBootstrap::Instance().AutoConnectPort = 0;
    bm::World& local = bm::ClientServerBootstrap::Instance().CreateLocalWorld(kLocalWorldName);
    MakeDefaultIfNone(local);
    bm::Log::Info("Auto creating Local world");
}

void ServerConnectionUtils::DestroyActiveSimulationWorld() {
    // Held by reference so the size and entries follow each disposal. With a game world, a thin
    // client and another game world, index 0 is disposed, the thin client moves to 0 and is
    // stepped over, and the last is disposed at index 1.
    const auto& worlds = bm::World::All();
    size_t index = 0;
    while (index < worlds.size()) {
        bm::World* world = worlds[index];
        if (bm::HasAny(world->Flags(), bm::WorldFlags::Game) && !bm::HasAny(world->Flags(), bm::WorldFlags::ThinClient)) {
            bm::Log::Info("[DestroyActiveSimulationWorld] [{0}] Disposing '{1}'!", index, world->Name());
            world->Dispose();
            // The list has closed up: the same index now holds the next world.
            continue;
        }
        ++index;
    }
}

void ServerConnectionUtils::RequestConnection(const std::string& address, uint16_t port) {
    // Only tests the flag; the start chosen below sets it, so the early returns have nothing to
    // undo.
    if (IsTryingToConnect) {
        bm::Log::Error("RequestConnection already called! Ignoring request to {0} : {1}!", address, port);
        return;
    }
    bm::Endpoint target;
    // IPv6 is tried only when IPv4 parsing fails; the error needs both to fail.
    if (!bm::Endpoint::TryParse(address, port, target, bm::AddressFamily::IPv4) &&
        !bm::Endpoint::TryParse(address, port, target, bm::AddressFamily::IPv6)) {
        bm::Log::Error("Failed to parse IP '{0}' as valid address! Cannot connect to '{1}:{2}'!", address, address, port);
        return;
    }
    // Both options must be on. Thin clients alone do not stop a direct start.
    if (CommandLineConfig::AutomaticallyAddThinClients() && CommandLineConfig::AutomaticallyMatchmake()) {
        bm::Log::Info("Not creating a ClientWorld or ServerWorld, as we're using the automatic flow for thin clients.");
        return;
    }
    using PlayType = bm::ClientServerBootstrap::PlayType;
    try {
        switch (bm::ClientServerBootstrap::Instance().RequestedPlayType) {
            case PlayType::ClientAndServer:
                if (IsLocalAddress(target)) {
                    bm::Log::Info("StartClientServer: {0} : {1}!", address, port);
                    StartClientServer(target);
                    return;
                }
                bm::Log::Warning("Cannot start a client and server for {0}, as it is not a local address; creating only a client world",
                                 target.ToString());
                // A remote address cannot be hosted here, so the combined play type goes on as a
                // pure client to that address.
                [[fallthrough]];
            case PlayType::Client:
                bm::Log::Info("ConnectToServer: {0} : {1}!", address, port);
                ConnectToServer(target);
                return;
            case PlayType::Server:
                // Only a warning: the server still starts, using just the port of the target.
                if (!IsLocalAddress(target)) {
                    bm::Log::Warning("Ignoring the address of {0} for the server play type, as it is not a valid server address",
                                     target.ToString());
                }
                bm::Log::Info("StartServer: {0} : {1}!", address, port);
                StartServer(target);
                return;
        }
    } catch (const std::exception& error) {
        // By the time a handler runs, unwinding has destroyed the ConnectAttempt, so a failed
        // start does not block the next request.
        bm::Log::Error("RequestConnection to {0} : {1} failed: {2}", address, port, error.what());
    } catch (...) {
        bm::Log::Error("RequestConnection to {0} : {1} failed", address, port);
    }
}

void ServerConnectionUtils::StartClientServer(const bm::Endpoint& target) {
    ConnectAttempt attempt;
    if (!IsLocalAddress(target)) bm::Log::Error("Attempting to [StartClientServer] but with a non-loopback IP!? {0}!", target.ToString());
    DestroyActiveSimulationWorld();
    bm::World& server = bm::ClientServerBootstrap::Instance().CreateServerWorld(kServerWorldName);
    bm::World& client = bm::ClientServerBootstrap::Instance().CreateClientWorld(kClientWorldName);
    // The server world is offered as default, not the client, and only if no created default is
    // left.
    MakeDefaultIfNone(server);
    SceneController::LoadGame();
    // A mismatch is logged and changes nothing; the target's port is used below.
    if (target != CommandLineConfig::ServerEndpoint && CommandLineConfig::ServerEndpoint.IsValid()) {
        bm::Log::Error("Requested to start Server on '{0}', but CLI specifies '{1}'! Ignoring CLI as user preference takes precidence!",
                       target.ToString(), CommandLineConfig::ServerEndpoint.ToString());
    }
    Listen(server, bm::Endpoint::AnyIpv4(target.Port()));
    Connect(client, bm::Endpoint::LoopbackIpv4(target.Port()));
}

void ServerConnectionUtils::StartServer(const bm::Endpoint& target) {
    ConnectAttempt attempt;
    if (!IsLocalAddress(target)) bm::Log::Error("Attempting to [StartSeverOnly] but with a non-any IP!? {0}!", target.ToString());
    DestroyActiveSimulationWorld();
    bm::World& server = bm::ClientServerBootstrap::Instance().CreateServerWorld(kServerWorldName);
    MakeDefaultIfNone(server);
    SceneController::LoadGame();
    if (target != CommandLineConfig::ServerEndpoint) {
        bm::Log::Error("Requested to start Server on '{0}', but CLI specifies '{1}'! Ignoring CLI as user preference takes precedence!",
                       target.ToString(), CommandLineConfig::ServerEndpoint.ToString());
    }
    Listen(server, bm::Endpoint::AnyIpv4(target.Port()));
}

void ServerConnectionUtils::ConnectToServer(const bm::Endpoint& target) {
    ConnectAttempt attempt;
    DestroyActiveSimulationWorld();
    bm::World& client = bm::ClientServerBootstrap::Instance().CreateClientWorld(kClientWorldName);
    MakeDefaultIfNone(client);
    SceneController::LoadGame();
    // Here the target is used whole, address and port, unlike in the two server starts.
    Connect(client, target);
}

}  // namespace game
