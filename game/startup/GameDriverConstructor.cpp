// Client and server driver settings.
#include "game/startup/GameDriverConstructor.h"

namespace game {

void GameDriverConstructor::CreateClientDriver(bm::World&, bm::NetworkDriverStore& store) {
    store.RegisterDriver(bm::DefaultClientNetworkSettings());
}

void GameDriverConstructor::CreateServerDriver(bm::World&, bm::NetworkDriverStore& store) {
    bm::NetworkSettings settings = bm::DefaultServerNetworkSettings(0);
    FixServerQueueSettings(settings, kServerQueueCapacity);
    store.RegisterDriver(settings);
}

void GameDriverConstructor::FixServerQueueSettings(bm::NetworkSettings& settings, int queueCapacity) {
    settings.receiveQueueCapacity = queueCapacity;
    settings.sendQueueCapacity = queueCapacity;
}

}  // namespace game
