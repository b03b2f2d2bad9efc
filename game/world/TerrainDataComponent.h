// Baking data of a terrain's collider: the terrain data asset, its collision filter, its tree
// templates and the split size of the compound tree colliders.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace game {

struct CollisionFilter {
    uint32_t BelongsTo = 0;
    uint32_t CollidesWith = 0;
    int32_t GroupIndex = 0;
};

class TerrainDataComponent {
public:
    TerrainDataComponent() = default;
    TerrainDataComponent(std::string data, std::pair<uint32_t, uint32_t> belongsAndCollides, int32_t groupIndex,
                         std::vector<bm::Entity> treePrototypes, int32_t splitSize)
        : Data(std::move(data)),
          Filter{belongsAndCollides.first, belongsAndCollides.second, groupIndex},
          TreePrototypes(std::move(treePrototypes)),
          TreeCompoundColliderSplitSize(splitSize) {}

    // Content name of the terrain's data.
    std::string Data;
    CollisionFilter Filter;
    std::vector<bm::Entity> TreePrototypes;
    int32_t TreeCompoundColliderSplitSize = 1024;
};
BM_MANAGED_COMPONENT(TerrainDataComponent);

}  // namespace game
