// Weapons presentation systems, listed explicitly.
#include "game/weapons/client/WeaponsClientRegistration.h"

#include "engine/ecs/SystemBase.h"
#include "game/weapons/client/BaseWeaponShotVisualsSystem.h"
#include "game/weapons/client/CharacterWeaponVisualFeedbackSystem.h"
#include "game/weapons/client/RocketAudioSystem.h"
#include "game/weapons/client/RocketVFXSystem.h"
#include "game/weapons/client/ShotVisualsSystems.h"

namespace game {

// Adds the client's shot feedback, tracer, beam and rocket effect systems to the caller's
// registry. WeaponShotVisualsGroup is listed with the command buffer and tracer systems because
// both declare themselves inside it, while the beam system runs before the transform update,
// outside that group.
void RegisterWeaponsClientSystems(bm::SystemRegistry& registry) {
    registry.Add<BaseWeaponShotVisualsSystem>()
        .Add<CharacterWeaponVisualFeedbackSystem>()
        .Add<WeaponShotVisualsGroup>()
        .Add<WeaponShotVisualsSpawnECBSystem>()
        .Add<BulletShotVisualsSystem>()
        .Add<LazerShotVisualsSystem>()
        .Add<RocketVFXSystem>()
        .Add<RocketAudioSystem>();
}

}  // namespace game
