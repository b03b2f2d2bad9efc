// Baker of a spectator camera point of one map.
#pragma once

namespace bm {
class Baker;
}

namespace game {

struct SpectatorSpawnPointAuthoring {
    static void Bake(bm::Baker& baker);
};

}  // namespace game
