// Client and server driver settings; a server's snapshot budget and rate come from its settings file.
#include "game/startup/GameDriverConstructor.h"

#include "game/startup/CommandLineConfig.h"

namespace game {

void GameDriverConstructor::CreateClientDriver(bm::World&, bm::NetworkDriverStore& store) {
    store.RegisterDriver(bm::DefaultClientNetworkSettings());
}

void GameDriverConstructor::CreateServerDriver(bm::World&, bm::NetworkDriverStore& store) {
    bm::NetworkSettings settings = bm::DefaultServerNetworkSettings(0);
    FixServerQueueSettings(settings, kServerQueueCapacity);
    CommandLineConfig::ServerSettings.ApplyTo(settings);
    store.RegisterDriver(settings);
}

void GameDriverConstructor::FixServerQueueSettings(bm::NetworkSettings& settings, int queueCapacity) {
    settings.receiveQueueCapacity = queueCapacity;
    settings.sendQueueCapacity = queueCapacity;
}

}  // namespace game
