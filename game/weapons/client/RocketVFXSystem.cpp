// The rocket explosion effect, spawned through the next simulation update's command buffer.
#include "game/weapons/client/RocketVFXSystem.h"

#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "game/common/DelayedDespawn.h"
#include "game/weapons/PrefabProjectile.h"
#include "game/weapons/Rocket.h"

namespace game {

// Looks for rockets that have hit and not yet been handled, then records their despawn component
// and, if a prefab is set, an effect placed by EffectPose. The effect takes the rocket's position
// and heading but a scale of 1, whatever the rocket's own scale.
bm::LocalTransform RocketVFXSystem::EffectPose(const bm::LocalTransform& rocket) {
    const bm::quaternion heading =
        bm::quaternion::LookRotationSafe(rocket.Rotation * bm::float3(0.0f, 0.0f, 1.0f), bm::float3(0.0f, 1.0f, 0.0f));
    return bm::LocalTransform{rocket.Position, glm::quat(heading.value.w, heading.value.x, heading.value.y, heading.value.z), 1.0f};
}

void RocketVFXSystem::OnCreate() {
    bm::World& world = GetWorld();
    // OnUpdate takes the command buffer from this singleton unchecked, so updates wait until it
    // exists.
    RequireForUpdate<bm::BeginSimulationEntityCommandBufferSystem::Singleton>();
    rockets_ = world.CreateQuery(bm::QueryDesc().WithAllRW<Rocket>().WithAll<bm::LocalTransform, PrefabProjectile>());
}

void RocketVFXSystem::OnUpdate() {
    bm::World& world = GetWorld();
    bm::EntityCommandBuffer& ecb = world.GetSingleton<bm::BeginSimulationEntityCommandBufferSystem::Singleton>().CreateCommandBuffer();
    rockets_.ForEach([&](bm::Entity entity, Rocket& rocket, const bm::LocalTransform& transform, const PrefabProjectile& projectile) {
        if (rocket.HasProcessedHitVFX != 0 || projectile.HasHit != 1) return;
        // Added before the prefab test, so a rocket without an effect is marked for despawn as
        // well.
        ecb.AddComponent(entity, DelayedDespawn{0.0f, 0});
        if (!rocket.HitVFXPrefab.IsNull()) {
            const bm::Entity effect = ecb.Instantiate(rocket.HitVFXPrefab);
            ecb.SetComponent(effect, EffectPose(transform));
        }
        // Set directly and not through the buffer: the rocket can still be here on the next
        // update, and the flag stops a second effect.
        rocket.HasProcessedHitVFX = 1;
    });
}

}  // namespace game
