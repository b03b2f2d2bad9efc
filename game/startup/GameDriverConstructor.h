// The game's transport settings for every client and server world: client defaults as they are,
// server queues raised so that a full server does not drop events between updates, and its
// snapshot budget and rate from the server settings file (or that file's defaults).
#pragma once

#include "engine/net/NetworkDriverConstructor.h"

namespace game {

class GameDriverConstructor : public bm::INetworkDriverConstructor {
public:
    static constexpr int kServerQueueCapacity = 1000;

    void CreateClientDriver(bm::World& world, bm::NetworkDriverStore& store) override;
    void CreateServerDriver(bm::World& world, bm::NetworkDriverStore& store) override;
    static void FixServerQueueSettings(bm::NetworkSettings& settings, int queueCapacity);
};

}  // namespace game
