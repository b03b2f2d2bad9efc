// Finding an entity's audio source and moving it to the entity for distance attenuation.
#include "game/world/client/EntityAudioSource.h"

#include "engine/ecs/Transforms.h"
#include "engine/ecs/World.h"

namespace game {

bm::AudioSource* FindEntityAudioSource(bm::World& world, bm::Entity entity) {
    if (entity.IsNull() || !world.Exists(entity) || !world.HasComponent<EntityAudioSource>(entity)) return nullptr;
    bm::AudioSource* source = world.GetComponentObject<EntityAudioSource>(entity).Source.get();
    if (source != nullptr && world.HasComponent<bm::LocalToWorld>(entity))
        source->SetPosition(world.GetComponent<bm::LocalToWorld>(entity).Position());
    return source;
}

}  // namespace game
