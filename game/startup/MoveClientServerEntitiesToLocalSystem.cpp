// Moving request entities back to the local world.
#include "game/startup/MoveClientServerEntitiesToLocalSystem.h"

#include "game/common/MoveToLocalWorld.h"
#include "game/common/WorldUtilities.h"
#include "game/match/GameManagementSystem.h"

namespace game {

// Runs in two passes over one query: each created local world that has a GameManagementSystem gets
// a copy of the tagged entities, and only afterwards are the originals destroyed here.
void MoveClientServerEntitiesToLocalSystem::OnUpdate() {
    bm::World& self = GetWorld();
    const bm::EntityQuery tagged = Query<const MoveToLocalWorld>();
    if (tagged.IsEmpty()) return;
    constexpr bm::WorldFlags kNotLocal = bm::WorldFlags::Client | bm::WorldFlags::ThinClient | bm::WorldFlags::Server;
    const std::vector<bm::World*> worlds = bm::World::All();
    for (bm::World* world : worlds) {
        if (world == &self || !WorldUtilities::IsValidAndCreated(world)) continue;
        if (bm::HasAny(world->Flags(), kNotLocal)) continue;
        // A local world without world management is passed over.
        if (world->GetExistingSystem<GameManagementSystem>() == nullptr) continue;
        WorldUtilities::CopyEntitiesToWorld(self, *world, tagged);
    }
    // Has to follow the loop, since the query is read again for each receiving world. The
    // originals go even if no world qualified.
    self.DestroyEntities(tagged);
}

}  // namespace game
