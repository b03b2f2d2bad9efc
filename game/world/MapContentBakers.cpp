// Map content bakers.
#include "game/world/MapContentBakers.h"

#include "engine/content/Baker.h"
#include "engine/core/Log.h"
#include "game/world/BeachMapSpawnPoint.h"
#include "game/world/ServerDataComponent.h"
#include "game/world/SpawnPoint.h"
#include "game/world/SpectatorSpawnPoint.h"
#include "game/world/TerrainDataComponent.h"

namespace game {

namespace {

// Turns the authored fields of map objects into components on their baked entities. The two spawn
// point bakers share one reader for the associated map, which falls back to BigCityMap, while the
// beach spawn point reads no fields and adds a bare tag. The terrain baker is the one that can
// decline to bake, and it hands over its data as a component object.
Map ReadMap(bm::Baker& baker) {
    return baker.Fields().Enum<Map>("associatedMap", Map::BigCityMap,
                                    {"BigCityMap", "BeachMap", "SamuraiMapServer", "MegapolisCity", "KingdomMapServer",
                                     "PolyTown", "SmallCityMap"});
}

}  // namespace

void SpawnPointAuthoring::Bake(bm::Baker& baker) {
    const Map map = ReadMap(baker);
    baker.AddComponent(baker.GetEntity(bm::TransformUsage::Dynamic), SpawnPoint{map});
}

void SpectatorSpawnPointAuthoring::Bake(bm::Baker& baker) {
    const Map map = ReadMap(baker);
    baker.AddComponent(baker.GetEntity(bm::TransformUsage::Dynamic), SpectatorSpawnPoint{map});
}

void ServerDataAuthoring::Bake(bm::Baker& baker) {
    ServerDataComponent data;
    // The name is converted to a fixed-size string, so the component holds it inline.
    data.serverQueueName = bm::FixedString128Bytes(baker.Fields().String("serverQueueName"));
    baker.AddComponent(baker.GetEntity(bm::TransformUsage::Dynamic), data);
}

void BeachMapSpawnPointAuthoring::Bake(bm::Baker& baker) {
    baker.AddComponent(baker.GetEntity(bm::TransformUsage::Dynamic), BeachMapSpawnPoint{});
}

void TerrainColliderAuthoring::Bake(bm::Baker& baker) {
    // An inactive or disabled terrain collider gets no component at all, and its remaining fields
    // are not read.
    if (!baker.IsActive() || !baker.Fields().Bool("enabled", true)) return;
    bm::ContentFields& fields = baker.Fields();
    const int32_t splitSize = fields.Int("_treeCompoundColliderSplitSize", kDefaultSplitSize);
    // Both masks and the group index fall back to 0 when the fields are absent.
    const uint32_t belongsTo = fields.UInt("_belongsTo", 0);
    const uint32_t collidesWith = fields.UInt("_collidesWith", 0);
    const int32_t groupIndex = fields.Int("_groupIndex", 0);
    const std::string data = fields.String("terrainData");
    std::vector<bm::Entity> trees = baker.GetEntities("treePrototypes", bm::TransformUsage::Dynamic);
    // An unresolved prototype keeps its place (as Null) so tree indices still line up.
    for (const bm::Entity tree : trees) {
        // Logged without stopping: the terrain is still baked with the prototypes that did
        // resolve.
        if (tree.IsNull()) bm::Log::Error("Failed to resolve Tree Prototype");
    }
    // The tree list is moved into the component here, so checks on it have to come earlier. The
    // entity asks for no transform, unlike the others in this file.
    baker.AddComponentObject(baker.GetEntity(bm::TransformUsage::None),
                             TerrainDataComponent(data, {belongsTo, collidesWith}, groupIndex, std::move(trees), splitSize));
}

}  // namespace game
