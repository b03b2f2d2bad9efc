// Baker of the beach map's spawn tag.
#pragma once

namespace bm {
class Baker;
}

namespace game {

struct BeachMapSpawnPointAuthoring {
    static void Bake(bm::Baker& baker);
};

}  // namespace game
