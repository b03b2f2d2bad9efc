// The rocket explosion sound, played on the main thread where audio sources live.
#include "game/weapons/client/RocketAudioSystem.h"

#include "game/weapons/PrefabProjectile.h"
#include "game/weapons/Rocket.h"
#include "game/world/client/EntityAudioSource.h"

namespace game {

void RocketAudioSystem::OnCreate() {
    rockets_ = GetWorld().CreateQuery(bm::QueryDesc().WithAllRW<Rocket>().WithAll<PrefabProjectile>());
}

void RocketAudioSystem::OnUpdate() {
    bm::World& world = GetWorld();
    world.CompleteAllJobs();
    for (const bm::Entity entity : rockets_.ToEntityArray()) {
        if (world.GetComponent<PrefabProjectile>(entity).HasHit != 1) continue;
        Rocket& rocket = world.GetComponentRW<Rocket>(entity);
        if (rocket.HasProcessedHitSFX != 0) continue;
        // Without a source the rocket is tried again next update.
        bm::AudioSource* source = FindEntityAudioSource(world, entity);
        if (source == nullptr) continue;
        source->Play();
        rocket.HasProcessedHitSFX = 1;
    }
}

}  // namespace game
