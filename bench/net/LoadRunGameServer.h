// The game load run's server: the dedicated server's composition (the game's shared systems and
// bakers, the resources scene in the local world, a server world on a real map with joins open to
// every player, as an open server admits them) with bots from the server configuration.
#pragma once

#include "engine/content/BakerRegistry.h"
#include "engine/content/ContentLibrary.h"
#include "engine/ecs/World.h"
#include "engine/math/Math.h"
#include "engine/net/NetworkDriverConstructor.h"
#include "game/common/Map.h"
#include "game/startup/NetCodeBootstrap.h"
#include "game/world/ChangeMaterialProperty.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace bm::loadrun {

struct GameServerOptions {
    game::Map map = game::Map::MegapolisCity;
    int bots = 250;
    // The player cap: thin clients and bots, with room to spare.
    int maxPlayers = 1300;
    // Put into the server world when the game's settings carry none; 0 leaves it out.
    uint32_t targetBitsPerSecond = 100000;
    float relevancyRadius = 150.0f;
    // Snapshots a second (a divisor of the tick rate); 0: the game's own setting.
    int snapshotRate = 0;
    // Ticks the server may run in one frame when it has fallen behind (0: the game's own setting).
    int maxTicksPerFrame = 0;
    // Every spawn and respawn at once, for the whole run: the match's queue gives each waiting
    // player a delay of its place in the queue in seconds, so a thousand joining players would
    // come onto the map one a second (and a dying bot waits behind them). Off: only the bots'
    // first spawns come at once.
    bool spawnWithoutQueueDelay = false;
};

class GameLoadServer {
public:
    GameLoadServer(const std::filesystem::path& contentRoot, const GameServerOptions& options,
                   std::unique_ptr<INetworkDriverConstructor> drivers);
    ~GameLoadServer();
    GameLoadServer(const GameLoadServer&) = delete;
    GameLoadServer& operator=(const GameLoadServer&) = delete;

    // Loads the resources and the map and listens on 127.0.0.1; the server world once it accepts
    // joins, or null with the reason in `error`.
    World* Start(std::string& error);
    // One frame of the server's worlds (the local one and the server). Until every bot has had a
    // character their staggered first spawns come at once (every spawn does with
    // spawnWithoutQueueDelay); each new character goes to a spot of its own on the navigation
    // mesh, as players spread over a large map would be (the map has a handful of spawn points).
    void Frame(float dt);

    struct Census {
        int botCharacters = 0;
        int humanCharacters = 0;
        int dead = 0;
        // Characters far below any ground of the map: they left it and keep falling.
        int fallen = 0;
        // Players in the match, with a character or waiting for one.
        int botPlayers = 0;
        int humanPlayers = 0;
    };
    Census Count();
    // Also makes the thin clients of a benchmark that runs them in this process.
    game::NetCodeBootstrap& Bootstrap() { return bootstrap_; }

private:
    void Scatter();

    GameServerOptions options_;
    BakerRegistry bakers_;
    ContentLibrary content_;
    game::NetCodeBootstrap bootstrap_;
    game::ChangeMaterialProperty dayNight_;
    World* local_ = nullptr;
    World* server_ = nullptr;
    bool botsFilled_ = false;
    std::vector<float3> spots_;
    // By entity index: the version of the character last put on a spot there (0: none yet), and
    // how many have been placed in all. Each character is placed once, when first seen.
    std::vector<int32_t> placedVersion_;
    size_t placedCount_ = 0;
    std::vector<Entity> toPlace_;
};

}  // namespace bm::loadrun
