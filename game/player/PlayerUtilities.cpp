// The local-player and linked-group queries.
#include "game/player/PlayerUtilities.h"

#include "engine/ecs/EntityQuery.h"
#include "engine/net/GhostComponents.h"

#include <algorithm>

namespace game {

// Both queries are linear scans that compare entity handles, and both answer false when there is
// nothing to scan. IsLocalPlayer builds its query and gathers the locally owned entities on each
// call, so its cost recurs per question.
bool PlayerUtilities::IsLocalPlayer(bm::Entity entity, bm::World& world) {
    const bm::EntityQuery owned = world.CreateQuery(bm::QueryDesc().WithAll<bm::GhostOwnerIsLocal>());
    if (owned.IsEmpty()) return false;
    const auto entities = owned.ToEntityArray();
    return std::find(entities.begin(), entities.end(), entity) != entities.end();
}

bool EntityHelper::ContainsEntity(const bm::DynamicBuffer<bm::LinkedEntityGroup>& group, bm::Entity entity) {
    for (const bm::LinkedEntityGroup& element : group) {
        if (element.Value == entity) return true;
    }
    return false;
}

}  // namespace game
