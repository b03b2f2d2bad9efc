// The post-prediction, pre-transform command-buffer system.
#include "game/startup/PostPredictionPreTransformsECBSystem.h"

#include "engine/core/Log.h"
#include "engine/ecs/SimulationSystemGroup.h"
#include "engine/ecs/TransformSystemGroup.h"

namespace game {

void PostPredictionPreTransformsECBSystem::Declare(bm::SystemDeclaration& d) {
    // Among the last of the simulation, so after the predicted simulation wherever a world has
    // one, and ahead of the transform group.
    d.InGroup<bm::SimulationSystemGroup>().OrderLast().UpdateBefore<bm::TransformSystemGroup>().RunsIn(bm::kWorldRoles);
}

void PostPredictionPreTransformsECBSystem::OnCreate() {
    bm::World& world = GetWorld();
    const bm::Entity entity = world.CreateEntity();
    Singleton singleton;
    singleton.SetPendingBufferList(this);
    world.AddComponent(entity, singleton);
    world.SetName(entity, "PostPredictionPreTransformsECBSystem.Singleton");
}

bm::EntityCommandBuffer& PostPredictionPreTransformsECBSystem::Singleton::CreateCommandBuffer(bm::World& world) const {
    if (pendingBuffers != nullptr && &pendingBuffers->GetWorld() == &world) return pendingBuffers->CreateCommandBuffer();
    bm::Log::Error("[PostPredictionPreTransformsECBSystem] The singleton does not belong to '{0}'; using that world's own system",
                   world.Name());
    return world.GetOrCreateSystem<PostPredictionPreTransformsECBSystem>().CreateCommandBuffer();
}

}  // namespace game
