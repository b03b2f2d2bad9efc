// Once-per-tick projectile spawning.
#include "game/weapons/PrefabWeaponSimulationSystem.h"

#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/net/NetworkTime.h"
#include "game/common/GameResources.h"
#include "game/weapons/PrefabWeaponSimulationJob.h"

namespace game {

// Decides when PrefabWeaponSimulationJob may run and gives it a command buffer. OnCreate requires
// the singletons that OnUpdate reads, along with GameResources, so the update can fetch them
// without checking.
void PrefabWeaponSimulationSystem::OnCreate() {
    RequireForUpdate<GameResources>();
    RequireForUpdate<bm::NetworkTime>();
    RequireForUpdate<bm::BeginSimulationEntityCommandBufferSystem::Singleton>();
}

void PrefabWeaponSimulationSystem::OnUpdate() {
    bm::World& world = GetWorld();
    const bm::NetworkTime time = world.GetSingleton<bm::NetworkTime>();
    const bool isServer = bm::HasAny(world.Flags(), bm::WorldFlags::Server);
    // The server passes on every valid tick, while a client passes only on the first full
    // prediction. Without that test, each re-prediction of a tick would record its projectiles
    // again.
    if (!time.ServerTick.IsValid() || (!isServer && !time.IsFirstTimeFullyPredictingTick)) return;
    bm::EntityCommandBuffer& ecb =
        world.GetSingleton<bm::BeginSimulationEntityCommandBufferSystem::Singleton>().CreateCommandBuffer();
    // Waiting here ends all recording before the update returns, and keeps the job from outliving
    // the local reference to the buffer.
    PrefabWeaponSimulationJob{isServer, &ecb}.Schedule(world).Complete();
}

}  // namespace game
