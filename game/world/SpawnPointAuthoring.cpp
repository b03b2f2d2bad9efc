// The spawn point baker.
#include "game/world/SpawnPointAuthoring.h"

#include "engine/content/Baker.h"
#include "game/world/AssociatedMapField.h"
#include "game/world/SpawnPoint.h"

namespace game {

// Bakes a spawn point by tagging the object's entity with the map that ReadAssociatedMap takes
// from its content.
void SpawnPointAuthoring::Bake(bm::Baker& baker) {
    const Map map = ReadAssociatedMap(baker);
    baker.AddComponent(baker.GetEntity(bm::TransformUsage::Dynamic), SpawnPoint{map});
}

}  // namespace game
