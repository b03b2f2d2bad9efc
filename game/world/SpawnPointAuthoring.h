// Baker of a player spawn point of one map.
#pragma once

namespace bm {
class Baker;
}

namespace game {

struct SpawnPointAuthoring {
    static void Bake(bm::Baker& baker);
};

}  // namespace game
