// The spectator point baker.
#include "game/world/SpectatorSpawnPointAuthoring.h"

#include "engine/content/Baker.h"
#include "game/world/AssociatedMapField.h"
#include "game/world/SpectatorSpawnPoint.h"

namespace game {

// Bakes a spectator point by tagging the object's entity with the map that ReadAssociatedMap takes
// from its content.
void SpectatorSpawnPointAuthoring::Bake(bm::Baker& baker) {
    const Map map = ReadAssociatedMap(baker);
    baker.AddComponent(baker.GetEntity(bm::TransformUsage::Dynamic), SpectatorSpawnPoint{map});
}

}  // namespace game
