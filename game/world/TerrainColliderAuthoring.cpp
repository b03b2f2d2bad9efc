// The terrain collider baker; an unresolved tree prototype is logged and keeps its index.
#include "game/world/TerrainColliderAuthoring.h"

#include "engine/content/Baker.h"
#include "engine/core/Log.h"
#include "game/world/TerrainDataComponent.h"

#include <string>
#include <vector>

namespace game {

void TerrainColliderAuthoring::Bake(bm::Baker& baker) {
    if (!baker.IsActive() || !baker.Fields().Bool("enabled", true)) return;
    bm::ContentFields& fields = baker.Fields();
    const int32_t splitSize = fields.Int("_treeCompoundColliderSplitSize", kDefaultSplitSize);
    const uint32_t belongsTo = fields.UInt("_belongsTo", 0);
    const uint32_t collidesWith = fields.UInt("_collidesWith", 0);
    const int32_t groupIndex = fields.Int("_groupIndex", 0);
    const std::string data = fields.String("terrainData");
    std::vector<bm::Entity> trees = baker.GetEntities("treePrototypes", bm::TransformUsage::Dynamic);
    // An unresolved prototype keeps its place (as Null) so tree indices still line up.
    for (const bm::Entity tree : trees) {
        if (tree.IsNull()) bm::Log::Error("Failed to resolve Tree Prototype");
    }
    baker.AddComponentObject(baker.GetEntity(bm::TransformUsage::None),
                             TerrainDataComponent(data, {belongsTo, collidesWith}, groupIndex, std::move(trees), splitSize));
}

}  // namespace game
