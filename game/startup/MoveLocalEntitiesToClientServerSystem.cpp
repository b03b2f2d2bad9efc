// Moving request entities out of the local world.
#include "game/startup/MoveLocalEntitiesToClientServerSystem.h"

#include "game/common/MoveToClientWorld.h"
#include "game/common/MoveToServerWorld.h"
#include "game/common/WorldUtilities.h"

namespace game {

void MoveLocalEntitiesToClientServerSystem::OnUpdate() {
    bm::World& local = GetWorld();
    const bm::EntityQuery toClient = Query<const MoveToClientWorld>();
    if (!toClient.IsEmpty()) {
        // A copy of the list: copying may not create worlds, but disposal elsewhere must not
        // invalidate the walk.
        const std::vector<bm::World*> worlds = bm::World::All();
        for (bm::World* world : worlds) {
            if (world == &local || !WorldUtilities::IsValidAndCreated(world)) continue;
            if (bm::HasAny(world->Flags(), bm::WorldFlags::Client | bm::WorldFlags::ThinClient))
                WorldUtilities::CopyEntitiesToWorld(local, *world, toClient);
        }
        local.DestroyEntities(toClient);
    }
    const bm::EntityQuery toServer = Query<const MoveToServerWorld>();
    if (!toServer.IsEmpty()) {
        const std::vector<bm::World*> worlds = bm::World::All();
        for (bm::World* world : worlds) {
            if (world == &local || !WorldUtilities::IsValidAndCreated(world)) continue;
            if (bm::HasAny(world->Flags(), bm::WorldFlags::Server)) WorldUtilities::CopyEntitiesToWorld(local, *world, toServer);
        }
        local.DestroyEntities(toServer);
    }
}

}  // namespace game
