// The delayed despawn countdown, on one worker.
#include "game/match/DelayedDespawnSystem.h"

#include "engine/core/Log.h"
#include "engine/ecs/EntityCommandBufferSystem.h"
#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "game/common/DelayedDespawn.h"

namespace game {

void DelayedDespawnSystem::OnUpdate() {
    bm::World& world = GetWorld();
    const bool isServer = bm::HasAny(world.Flags(), bm::WorldFlags::Server);
    // A client never destroys a replicated entity itself; it waits for the server's despawn.
    if (!isServer) return;
    const float deltaTime = Time().DeltaTime;
    bm::EntityCommandBuffer& ecb =
        world.GetSingleton<bm::BeginSimulationEntityCommandBufferSystem::Singleton>().CreateCommandBuffer();
    Query<DelayedDespawn>()
        .Schedule([&ecb, deltaTime, isServer](bm::Entity entity, DelayedDespawn& despawn) {
            despawn.Timer -= deltaTime;
            if (despawn.Timer > 0.0f) return;
            bm::Log::Info("[IsServer: {0}] DelayedDespawnJob : {1}", isServer ? "True" : "False", entity.Index);
            ecb.DestroyEntity(entity);
        })
        .Complete();
}

}  // namespace game
