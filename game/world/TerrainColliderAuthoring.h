// Baker of the terrain collider data: the terrain, its collision filter and the tree prototypes.
#pragma once

#include <cstdint>

namespace bm {
class Baker;
}

namespace game {

struct TerrainColliderAuthoring {
    static constexpr int32_t kDefaultSplitSize = 1024;
    static void Bake(bm::Baker& baker);
};

}  // namespace game
