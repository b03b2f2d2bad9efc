// The per-update character rotation.
#include "game/player/ThirdPersonCharacterVariableUpdateSystem.h"

#include "game/player/ThirdPersonCharacterAspect.h"

namespace game {

void ThirdPersonCharacterVariableUpdateSystem::OnCreate() {
    // The characters of the fixed step, with only the transform declared written: the turn reads
    // the rest, which stays unstamped.
    characterQuery_ = GetEntityQuery(ThirdPersonCharacterTurnQueryDesc());
    RequireForUpdate(characterQuery_);
}

void ThirdPersonCharacterVariableUpdateSystem::OnUpdate() {
    const float deltaTime = GetWorld().Time().DeltaTime;
    // Each character reads and writes only its own components, so neither order nor split
    // changes a result.
    characterQuery_
        .ScheduleParallel([deltaTime](bm::LocalTransform& transform, const bm::CharacterBody& body,
                                      const ThirdPersonCharacterComponent& component, const ThirdPersonCharacterControl& control) {
            ThirdPersonCharacterAspect::VariableRotation(transform.Rotation, body, control, component, deltaTime);
        })
        .Complete();
}

}  // namespace game
