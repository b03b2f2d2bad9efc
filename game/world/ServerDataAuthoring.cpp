// The server data baker.
#include "game/world/ServerDataAuthoring.h"

#include "engine/content/Baker.h"
#include "game/world/ServerDataComponent.h"

namespace game {

// Copies the "serverQueueName" field into a fixed-size string and attaches it to the baked
// object's entity as a ServerDataComponent.
void ServerDataAuthoring::Bake(bm::Baker& baker) {
    ServerDataComponent data;
    data.serverQueueName = bm::FixedString128Bytes(baker.Fields().String("serverQueueName"));
    baker.AddComponent(baker.GetEntity(bm::TransformUsage::Dynamic), data);
}

}  // namespace game
