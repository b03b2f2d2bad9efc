// The per-update character rotation.
#include "game/player/ThirdPersonCharacterVariableUpdateSystem.h"

#include "engine/physics/PhysicsComponents.h"
#include "game/player/ThirdPersonCharacterAspect.h"

namespace game {

void ThirdPersonCharacterVariableUpdateSystem::OnCreate() {
    characterQuery_ = GetEntityQuery(ThirdPersonCharacterQueryDesc());
    context_.OnSystemCreate(GetWorld());
    baseContext_.OnSystemCreate(GetWorld());
    RequireForUpdate(characterQuery_);
}

void ThirdPersonCharacterVariableUpdateSystem::OnUpdate() {
    bm::World& world = GetWorld();
    context_.OnSystemUpdate(world);
    baseContext_.TrackedTransformLookup = bm::GetComponentLookup<bm::TrackedTransform>(world, true);
    baseContext_.DeltaTime = world.Time().DeltaTime;
    baseContext_.ElapsedTime = world.Time().ElapsedTime;
    if (world.HasSingleton<bm::PhysicsWorldSingleton>()) {
        baseContext_.Collision = &world.GetSingleton<bm::PhysicsWorldSingleton>().GetCollisionWorld();
    }
    ScheduleOnCharacters(characterQuery_, baseContext_,
                         [this](ThirdPersonCharacterAspect& character) { character.VariableUpdate(context_, baseContext_); })
        .Complete();
}

}  // namespace game
