// Bakers of the map content's authoring components: spawn and spectator points, the server data
// with the queue name, the beach-map spawn tag and the terrain collider data.
#pragma once

#include <cstdint>

namespace bm {
class Baker;
}

namespace game {

struct SpawnPointAuthoring {
    static void Bake(bm::Baker& baker);
};
struct SpectatorSpawnPointAuthoring {
    static void Bake(bm::Baker& baker);
};
struct ServerDataAuthoring {
    static void Bake(bm::Baker& baker);
};
struct BeachMapSpawnPointAuthoring {
    static void Bake(bm::Baker& baker);
};
struct TerrainColliderAuthoring {
    static constexpr int32_t kDefaultSplitSize = 1024;
    static void Bake(bm::Baker& baker);
};

}  // namespace game
