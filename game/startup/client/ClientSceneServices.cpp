// Per-frame hand-over of the client's input and physics to scene behaviours.
#include "game/startup/client/ClientSceneServices.h"

#include "engine/ecs/World.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/scene/SceneManager.h"
#include "game/world/client/GrenadeThrower.h"
#include "game/world/client/SceneRigidBody.h"
#include "game/world/client/ShieldDissolve.h"

namespace game {

// Copies one frame's pointer devices, focus flag and collision world into the scene behaviours
// that read them. The collision pointer is looked up afresh on each call and handed over even when
// null, so a behaviour drops the previous world's pointer once that world is no longer shown.
void ClientSceneServices::Provide(bm::SceneManager& scenes, const bm::InputDevices* input, bool focused, bm::World* shownWorld) {
    const bm::CollisionWorld* collision = nullptr;
    // The tests run in this order because the singleton may be read only from a created world that
    // has one.
    if (shownWorld != nullptr && shownWorld->IsCreated() && shownWorld->HasSingleton<bm::PhysicsWorldSingleton>()) {
        const bm::PhysicsWorldSingleton& physics = shownWorld->GetSingleton<bm::PhysicsWorldSingleton>();
        if (physics.Physics != nullptr) collision = &physics.GetCollisionWorld();
    }
    for (GrenadeThrower* thrower : scenes.FindBehaviours<GrenadeThrower>(true)) {
        thrower->input = input;
        thrower->applicationFocused = focused;
        thrower->collisionWorld = collision;
    }
    for (SceneRigidBody* body : scenes.FindBehaviours<SceneRigidBody>(true)) body->collisionWorld = collision;
    for (ShieldDissolve* shield : scenes.FindBehaviours<ShieldDissolve>(true)) shield->SetPointer(input);
}

}  // namespace game
