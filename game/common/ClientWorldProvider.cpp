// Finding the client world through the systems of the default world.
#include "game/common/ClientWorldProvider.h"

#include "engine/ecs/SystemBase.h"
#include "engine/ecs/World.h"

namespace game {

bm::World* ClientWorldProvider::FindClientWorld(const bm::World* world) {
    if (world == nullptr) world = bm::World::DefaultWorld();
    if (world == nullptr) return nullptr;
    for (const auto& system : world->Systems()) {
        if (const auto* provider = dynamic_cast<const ClientWorldProvider*>(system.get())) return provider->ProvidedClientWorld();
    }
    return nullptr;
}

}  // namespace game
