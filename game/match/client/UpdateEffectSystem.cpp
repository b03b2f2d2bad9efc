// Effect choice per character, heal particle upkeep and removal of finished effects; every change
// is recorded and played back at the end of the update.
#include "game/match/client/UpdateEffectSystem.h"

#include "engine/ecs/BuiltinComponents.h"
#include "engine/ecs/EntityCommandBuffer.h"
#include "engine/ecs/Transforms.h"
#include "game/match/client/CharacterParticleEffect.h"
#include "game/match/client/DamageEffectComponent.h"
#include "game/match/client/HealEffectComponent.h"
#include "game/player/Health.h"
#include "game/player/MaterialEntityBuffer.h"
#include "game/player/ThirdPersonCharacterComponent.h"

namespace game {

// Turns the health state of characters into effect components on their renderers and cleans up
// after them. An update starts new effects, ages the heal particles, then removes effects flagged
// complete by CharacterEffectMaterialSystem, which does the actual animating. Changes are only
// recorded until the end, so every step sees the world as it was at the start: a new particle is
// first aged in the next update, and a finished effect still blocks its renderer in the update
// that removes it.
void UpdateEffectSystem::OnCreate() {
    bm::World& world = GetWorld();
    RequireForUpdate(world.CreateQuery(bm::QueryDesc().WithAll<Health, ThirdPersonCharacterComponent>()));
    characters_ = world.CreateQuery(
        bm::QueryDesc().WithAll<bm::LocalTransform, ThirdPersonCharacterComponent, Health, MaterialEntityBuffer>());
    particles_ = world.CreateQuery(bm::QueryDesc().WithAllRW<CharacterParticleEffect>());
    healEffects_ = world.CreateQuery(bm::QueryDesc().WithAll<HealEffectComponent>());
    damageEffects_ = world.CreateQuery(bm::QueryDesc().WithAll<DamageEffectComponent>());
}

void UpdateEffectSystem::OnUpdate() {
    bm::World& world = GetWorld();
    bm::EntityCommandBuffer ecb;

    characters_.ForEach([&](bm::Entity character, const ThirdPersonCharacterComponent& component, const Health& health,
                            bm::DynamicBuffer<MaterialEntityBuffer> renderers) {
        const auto eachFreeRenderer = [&](auto hasEffect, auto give) {
            for (int i = 0; i < renderers.Length(); ++i) {
                const bm::Entity renderer = renderers[i].Entity;
                // Skipping renderers that already have the effect lets it run to its end instead
                // of restarting each update. While health stays low, the 0.5 second effect is
                // given again after its removal, which makes it pulse.
                if (!world.Exists(renderer) || world.HasComponent<bm::Disabled>(renderer) || hasEffect(renderer)) continue;
                give(renderer);
            }
        };
        // Only one branch runs per character: healing comes before low health, and low health
        // before a hit, so a hit at low health starts no separate flash. The branches check only
        // their own component, so a renderer still playing a damage effect can receive a heal
        // effect.
        if (health.IsHealing) {
            eachFreeRenderer([&](bm::Entity r) { return world.HasComponent<HealEffectComponent>(r); },
                             [&](bm::Entity r) {
                                 ecb.AddComponent(r, HealEffectComponent::Heal());
                                 // The effect is already recorded here, so a missing prefab costs
                                 // only the particle. This runs per renderer, so a character with
                                 // two free renderers gets two particles.
                                 if (!world.Exists(component.HealParticlePrefab)) return;
                                 const bm::Entity particle = ecb.Instantiate(component.HealParticlePrefab);
                                 ecb.AddComponent(particle, bm::Parent{character});
                                 ecb.AddComponent(particle, CharacterParticleEffect{character, kParticleSeconds, 0.0f});
                             });
        } else if (health.CurrentHealth > 0.0f && health.CurrentHealth <= kLowHealth) {
            eachFreeRenderer([&](bm::Entity r) { return world.HasComponent<DamageEffectComponent>(r); },
                             [&](bm::Entity r) { ecb.AddComponent(r, DamageEffectComponent::LowHealth()); });
        } else if (health.IsRecieveDamage) {
            eachFreeRenderer([&](bm::Entity r) { return world.HasComponent<DamageEffectComponent>(r); },
                             [&](bm::Entity r) { ecb.AddComponent(r, DamageEffectComponent::Hit()); });
        }
    });

    const float deltaTime = Time().DeltaTime;
    particles_.ForEach([&](bm::Entity particle, CharacterParticleEffect& effect) {
        effect.elapsedTime += deltaTime;
        // A particle whose character has despawned has nothing left to follow.
        if (effect.elapsedTime >= effect.duration || !world.Exists(effect.parentEntity)) {
            ecb.DestroyEntity(particle);
            return;
        }
        // Attachment and local transform are queued again in each update the particle lives, which
        // holds it at its character. The transform is not set at creation, only here.
        ecb.AddComponent(particle, bm::Parent{effect.parentEntity});
        ecb.AddComponent(particle, bm::LocalTransform{});
    });

    // Removing the component is what frees the renderer for another effect of the same kind.
    healEffects_.ForEach([&](bm::Entity renderer, const HealEffectComponent& effect) {
        if (effect.IsEffectComplete) ecb.RemoveComponent<HealEffectComponent>(renderer);
    });
    damageEffects_.ForEach([&](bm::Entity renderer, const DamageEffectComponent& effect) {
        if (effect.IsEffectComplete) ecb.RemoveComponent<DamageEffectComponent>(renderer);
    });

    // The loops above run over live queries, so added, removed and destroyed entities have to wait
    // until they are all finished.
    ecb.Playback(world);
}

}  // namespace game
