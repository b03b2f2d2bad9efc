// The character view step: tag-driven on the server, from the local player's camera on a client.
#include "game/match/CharacterViewSetupSystem.h"

#include "engine/ecs/EntityCommandBuffer.h"
#include "engine/ecs/Transforms.h"
#include "engine/net/GhostComponents.h"
#include "game/player/CharacterViewSetupTag.h"
#include "game/player/OwningPlayer.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/weapons/ActiveWeapon.h"
#include "game/weapons/WeaponShotSimulationOriginOverride.h"

namespace game {

void CharacterViewSetupSystem::OnCreate() {
    tagged_ = GetEntityQuery(bm::QueryDesc().WithAll<CharacterViewSetupTag>());
    owned_ = GetEntityQuery(bm::QueryDesc().WithAll<ThirdPersonCharacterComponent, OwningPlayer, bm::GhostOwnerIsLocal>());
}

void CharacterViewSetupSystem::OnUpdate() {
    if (HasAny(GetWorld().Flags(), bm::WorldFlags::Server)) {
        SetUpFromTags();
    } else {
        SetUpOwnCharacters();
    }
}

void CharacterViewSetupSystem::SetUpFromTags() {
    if (tagged_.IsEmpty()) return;
    bm::World& world = GetWorld();
    bm::EntityCommandBuffer ecb;
    for (const bm::Entity e : tagged_.ToEntityArray()) {
        if (world.HasComponent<ThirdPersonCharacterComponent>(e)) {
            ThirdPersonCharacterComponent c = world.GetComponent<ThirdPersonCharacterComponent>(e);
            c.ViewEntity = world.GetComponent<CharacterViewSetupTag>(e).CameraEntity;
            ecb.SetComponent(e, c);
        }
        ecb.RemoveComponent<CharacterViewSetupTag>(e);
    }
    ecb.Playback(world);
}

// A client never sees the spawn's tag, so its own character would keep the baked view object and
// its predicted shots would start elsewhere than the server's. It follows its player's camera
// once that camera has arrived, and a weapon already set up on the old view follows along.
void CharacterViewSetupSystem::SetUpOwnCharacters() {
    bm::World& world = GetWorld();
    for (const bm::Entity character : owned_.ToEntityArray()) {
        const bm::Entity player = world.GetComponent<OwningPlayer>(character).Entity;
        if (!world.Exists(player) || !world.HasComponent<ThirdPersonPlayer>(player)) continue;
        const ThirdPersonPlayer& owner = world.GetComponent<ThirdPersonPlayer>(player);
        const bm::Entity camera = owner.ControlledCamera;
        if (owner.ControlledCharacter != character || !world.Exists(camera) ||
            !world.HasComponent<bm::LocalTransform>(camera))
            continue;
        ThirdPersonCharacterComponent& c = world.GetComponentRW<ThirdPersonCharacterComponent>(character);
        if (c.ViewEntity == camera) continue;
        const bm::Entity oldView = c.ViewEntity;
        c.ViewEntity = camera;
        if (!world.HasComponent<ActiveWeapon>(character)) continue;
        const bm::Entity weapon = world.GetComponent<ActiveWeapon>(character).Entity;
        if (world.Exists(weapon) && world.HasComponent<WeaponShotSimulationOriginOverride>(weapon)) {
            WeaponShotSimulationOriginOverride& o = world.GetComponentRW<WeaponShotSimulationOriginOverride>(weapon);
            if (o.Entity == oldView) o.Entity = camera;
        }
    }
}

}  // namespace game
