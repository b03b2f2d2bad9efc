// The beach-map spawn tag baker.
#include "game/world/BeachMapSpawnPointAuthoring.h"

#include "engine/content/Baker.h"
#include "game/world/BeachMapSpawnPoint.h"

namespace game {

void BeachMapSpawnPointAuthoring::Bake(bm::Baker& baker) {
    baker.AddComponent(baker.GetEntity(bm::TransformUsage::Dynamic), BeachMapSpawnPoint{});
}

}  // namespace game
