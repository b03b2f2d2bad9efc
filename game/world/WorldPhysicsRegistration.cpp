// Registration of the gameplay world's physics systems and bakers.
#include "game/world/WorldPhysicsRegistration.h"

#include "engine/content/BakerRegistry.h"
#include "engine/physics/PhysicsAuthoring.h"
#include "engine/physics/PhysicsSystems.h"
#include "game/world/StatefulCollisionEventBufferSystem.h"
#include "game/world/StatefulEventBufferAuthoring.h"
#include "game/world/StatefulTriggerEventBufferSystem.h"

#include <string>

namespace game {

// Puts the engine's physics systems and the two stateful event systems into one registry, and ties
// the event components' content names to their Bake functions.
void RegisterWorldPhysicsSystems(bm::SystemRegistry& registry) {
    bm::RegisterPhysicsSystems(registry);
    registry.Add<StatefulTriggerEventBufferSystem>().Add<StatefulCollisionEventBufferSystem>();
}

void RegisterWorldPhysicsBakers(bm::BakerRegistry& registry) {
    // Content finds the baker by this exact string, so changing kTypeName means changing the maps
    // that use it.
    registry.Register(std::string(StatefulTriggerEventBufferAuthoring::kTypeName), &StatefulTriggerEventBufferAuthoring::Bake);
    registry.Register(std::string(StatefulCollisionEventBufferAuthoring::kTypeName), &StatefulCollisionEventBufferAuthoring::Bake);
}

}  // namespace game
