// Cross-world helpers.
#include "game/common/WorldUtilities.h"

#include <algorithm>

namespace game {

// Checks worlds by pointer and by name, and copies entities between them.
bool WorldUtilities::IsValidAndCreated(const bm::World* world) {
    if (world == nullptr) return false;
    const auto& all = bm::World::All();
    // The search must come first: IsCreated dereferences the pointer, which is only valid once
    // found in the list.
    return std::find(all.begin(), all.end(), world) != all.end() && world->IsCreated();
}

void WorldUtilities::CopyEntitiesToWorld(bm::World& source, bm::World& destination, const bm::EntityQuery& query) {
    const std::vector<bm::Entity> entities = query.ToEntityArray();
    destination.CopyEntitiesFrom(source, entities);
}

// A case-sensitive substring match, so "ThinClientWorld" counts as a client world too.
bool WorldUtilities::IsClientWorld(const bm::World& world) { return world.Name().find("Client") != std::string::npos; }

bool WorldUtilities::IsServerWorld(const bm::World& world) { return world.Name().find("Server") != std::string::npos; }

}  // namespace game
