// The gameplay world's presentation systems and scene behaviours, listed explicitly.
#include "game/world/client/WorldClientRegistration.h"

#include "engine/ecs/SystemBase.h"
#include "engine/scene/BehaviourRegistry.h"
#include "game/world/client/AddComponentsExample.h"
#include "game/world/client/AmbientZone.h"
#include "game/world/client/CameraShakeSource.h"
#include "game/world/client/DomeCameraSync.h"
#include "game/world/client/GrenadeThrower.h"
#include "game/world/client/MeshInstanceSystem.h"
#include "game/world/client/PlayerAudioSystem.h"
#include "game/world/client/PreviewLine.h"
#include "game/world/client/RandomBoat.h"
#include "game/world/client/RandomFlyer.h"
#include "game/world/client/RenderEnvironmentSystem.h"
#include "game/world/client/SceneAnimator.h"
#include "game/world/client/SceneRigidBody.h"
#include "game/world/client/ShieldDissolve.h"
#include "game/world/client/SoundFollow.h"
#include "game/world/client/SplineContainer.h"
#include "game/world/client/VignettePulse.h"
#include "game/world/client/WeaponAudioSystem.h"

namespace game {

// Two functions add this part of the game to the engine's registries: one lists the systems that
// run on entities, the other the behaviours that scenes can name. Everything is listed by hand, so
// a new class needs both its include and a line here before it can be used through these
// registries.
void RegisterWorldClientSystems(bm::SystemRegistry& registry) {
    // This list does not decide which worlds a system runs in; WeaponAudioSystem, for one, limits
    // itself to client worlds in its own Declare.
    registry.Add<PlayerAudioSystem>().Add<WeaponAudioSystem>().Add<RenderEnvironmentSystem>().Add<MeshInstanceSystem>();
}

void RegisterWorldClientBehaviours(bm::BehaviourRegistry& behaviours) {
    // The string is the name that scene data uses, and the template argument is the class created
    // for it. The compiler does not check one against the other, so when a class is renamed its
    // string should stay as the scenes have it.
    behaviours.Register<SplineContainer>("SplineContainer");
    behaviours.Register<SceneRigidBody>("SceneRigidBody");
    behaviours.Register<SceneAnimator>("SceneAnimator");
    behaviours.Register<PreviewLine>("PreviewLine");
    behaviours.Register<CameraShakeSource>("CameraShakeSource");
    behaviours.Register<AmbientZone>("AmbientZone");
    behaviours.Register<RandomBoat>("RandomBoat");
    behaviours.Register<RandomFlyer>("RandomFlyer");
    behaviours.Register<GrenadeThrower>("GrenadeThrower");
    behaviours.Register<DomeCameraSync>("DomeCameraSync");
    behaviours.Register<SoundFollow>("SoundFollow");
    behaviours.Register<VignettePulse>("VignettePulse");
    behaviours.Register<ShieldDissolve>("ShieldDissolve");
    behaviours.Register<AddComponentsExample>("AddComponentsExample");
}

}  // namespace game
