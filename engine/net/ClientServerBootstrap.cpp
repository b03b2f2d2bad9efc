// World creation by role. Worlds made here are owned here until disposed.
#include "engine/net/ClientServerBootstrap.h"

#include "engine/core/Log.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

namespace bm {

namespace {
// The live instances, oldest first; the last is current.
std::vector<ClientServerBootstrap*>& LiveBootstraps() {
    static std::vector<ClientServerBootstrap*> live;
    return live;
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
    // The simulation thread makes no socket calls of its own. A drain every few milliseconds
    // keeps up with a full server's commands while waking its I/O threads, which share the
    // simulation's cores, a third as often as a drain every millisecond.
    s.ioThreads = true;
    s.ioReadIntervalMs = 3;
    // Where the I/O threads and the simulation's workers want the same core, the workers go
    // first: the reading the threads do while a frame runs can wait a little, and after the
    // frame's flush, when they send, the cores are theirs.
    s.ioThreadNice = 5;
    // The frame waits for the capture of its snapshots, not for their building.
    s.backgroundSnapshots = true;
    return s;
}

ClientServerBootstrap::ClientServerBootstrap() { LiveBootstraps().push_back(this); }

ClientServerBootstrap::~ClientServerBootstrap() {
    DisposeAllWorlds();
    auto& live = LiveBootstraps();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

ClientServerBootstrap* ClientServerBootstrap::Current() {
    const auto& live = LiveBootstraps();
    return live.empty() ? nullptr : live.back();
}

ClientServerBootstrap& ClientServerBootstrap::Instance() {
    ClientServerBootstrap* current = Current();
    if (current == nullptr) {
        Log::Error("[Net] No client-server bootstrap: the program or fixture must own one");
        std::abort();
    }
    return *current;
}

void ClientServerBootstrap::SetDriverConstructor(std::unique_ptr<INetworkDriverConstructor> constructor) {
    driverConstructor_ = std::move(constructor);
}

INetworkDriverConstructor& ClientServerBootstrap::DriverConstructor() {
    if (!driverConstructor_) driverConstructor_ = std::make_unique<DefaultDriverConstructor>();
    return *driverConstructor_;
}

void ClientServerBootstrap::SetSystemRegistry(const SystemRegistry* registry) { registry_ = registry; }
const SystemRegistry* ClientServerBootstrap::Registry() const { return registry_; }

World& ClientServerBootstrap::Create(const std::string& name, WorldFlags flags) {
    auto world = std::make_unique<World>(name, WorldFlags::Game | flags);
    if (registry_ != nullptr) {
        world->CreateSystems(*registry_);
    } else {
        Log::Error("[Net] No system registry set: world {0} runs no systems", name);
    }
    worlds_.push_back(std::move(world));
    return *worlds_.back();
}

World& ClientServerBootstrap::CreateLocalWorld(const std::string& name) { return Create(name, WorldFlags::Local); }
World& ClientServerBootstrap::CreateServerWorld(const std::string& name) { return Create(name, WorldFlags::Server); }
World& ClientServerBootstrap::CreateClientWorld(const std::string& name) { return Create(name, WorldFlags::Client); }

World& ClientServerBootstrap::CreateThinClientWorld() {
    return Create(fmt::format("ThinClientWorld{0}", ++thinClientCount_), WorldFlags::ThinClient);
}

void ClientServerBootstrap::DisposeAllWorlds() {
    // Newest first, so client worlds go before the server they talk to.
    for (auto it = worlds_.rbegin(); it != worlds_.rend(); ++it)
        if ((*it)->IsCreated()) (*it)->Dispose();
    worlds_.clear();
    thinClientCount_ = 0;
}

}  // namespace bm
