// The physics that the gameplay world runs: the engine's physics group with the stateful-event
// systems after its step, and the bakers of the physics content the maps use.
#pragma once

namespace bm {
class BakerRegistry;
class SystemRegistry;
}  // namespace bm

namespace game {

void RegisterWorldPhysicsSystems(bm::SystemRegistry& registry);
void RegisterWorldPhysicsBakers(bm::BakerRegistry& registry);

}  // namespace game
