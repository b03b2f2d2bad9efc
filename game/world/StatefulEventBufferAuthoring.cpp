// Bakers of the stateful-event opt-ins.
#include "game/world/StatefulEventBufferAuthoring.h"

#include "engine/content/Baker.h"
#include "game/world/StatefulCollisionEvent.h"
#include "game/world/StatefulTriggerEvent.h"

namespace game {

// Each baker gives the object's entity the buffer that event delivery checks for before writing to
// it.
void StatefulTriggerEventBufferAuthoring::Bake(bm::Baker& baker) {
    baker.AddBuffer<StatefulTriggerEvent>(baker.GetEntity(bm::TransformUsage::Dynamic));
}

void StatefulCollisionEventBufferAuthoring::Bake(bm::Baker& baker) {
    const bool calculateDetails = baker.Fields().Bool("CalculateDetails", false);
    const bm::Entity entity = baker.GetEntity(bm::TransformUsage::Dynamic);
    // Without this component AsksForDetails returns false, as it would for a false flag, so the
    // default needs nothing added.
    if (calculateDetails) baker.AddComponent(entity, StatefulCollisionEventDetails{true});
    baker.AddBuffer<StatefulCollisionEvent>(entity);
}

}  // namespace game
