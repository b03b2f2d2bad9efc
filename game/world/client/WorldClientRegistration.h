// Registration of the gameplay world's presentation systems and scene behaviours with the client
// program.
#pragma once

namespace bm {
class BehaviourRegistry;
class SystemRegistry;
}

namespace game {

void RegisterWorldClientSystems(bm::SystemRegistry& registry);
// The ambient scene scripts and the scene components they need, by the names scenes use.
void RegisterWorldClientBehaviours(bm::BehaviourRegistry& behaviours);

}  // namespace game
