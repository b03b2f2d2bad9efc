// The player module's bakers, listed explicitly.
#include "game/match/PlayerRegistration.h"

#include "engine/content/BakerRegistry.h"
#include "game/match/ThirdPersonCharacterAuthoring.h"
#include "game/match/ThirdPersonPlayerAuthoring.h"
#include "game/match/ThirdPersonPlayerInputsSystem.h"
#include "engine/ecs/SystemBase.h"
#include "game/player/CharacterLook.h"
#include "game/player/FixedTickSystem.h"
#include "game/player/MainEntityCameraAuthoring.h"
#include "game/player/OrbitCameraAuthoring.h"
#include "game/player/OrbitCameraLateUpdateSystem.h"
#include "game/player/OrbitCameraSimulationSystem.h"
#include "game/player/ServerSwitchingTriggerAuthoring.h"
#include "game/player/ThirdPersonCharacterControlHistory.h"
#include "game/player/ThirdPersonCharacterPhysicsUpdateSystem.h"
#include "game/player/ThirdPersonCharacterVariableUpdateSystem.h"
#include "game/player/ThirdPersonPlayerSystems.h"

namespace game {

// Connects the player module to the program's two registries: one receives a bake function under
// each authoring type's name, the other the systems. The two functions share no state and each
// fills just the registry it is handed, so neither depends on the other having run. The lists are
// written by hand, so a new authoring type or system needs its own entry.
void RegisterPlayerBakers(bm::BakerRegistry& registry) {
    registry.Register(ThirdPersonPlayerAuthoring::kTypeName, &ThirdPersonPlayerAuthoring::Baker::Bake);
    registry.Register(ThirdPersonCharacterAuthoring::kTypeName, &ThirdPersonCharacterAuthoring::Baker::Bake);
    registry.Register(OrbitCameraAuthoring::kTypeName, &OrbitCameraAuthoring::Baker::Bake);
    registry.Register(MainEntityCameraAuthoring::kTypeName, &MainEntityCameraAuthoring::Baker::Bake);
    // CameraTargetAuthoring has no include under its own name; it arrives with one of the headers
    // above, so removing an include that looks unused can break this entry.
    registry.Register(CameraTargetAuthoring::kTypeName, &CameraTargetAuthoring::Baker::Bake);
    registry.Register(CharacterLookAuthoring::kTypeName, &CharacterLookAuthoring::Baker::Bake);
    registry.Register(ServerSwitchingTriggerAuthoring::kTypeName, &ServerSwitchingTriggerAuthoring::Baker::Bake);
}

// Add returns something that takes the next Add, so the whole list is one statement.
void RegisterPlayerSystems(bm::SystemRegistry& registry) {
    registry.Add<ThirdPersonPlayerFixedStepControlSystem>()
        .Add<ThirdPersonPlayerVariableStepControlSystem>()
        .Add<ThirdPersonCharacterPhysicsUpdateSystem>()
        .Add<ThirdPersonCharacterVariableUpdateSystem>()
        .Add<OrbitCameraSimulationSystem>()
        .Add<OrbitCameraLateUpdateSystem>()
        .Add<FixedTickSystem>()
        .Add<ThirdPersonPlayerInputsSystem>()
        .Add<ThirdPersonCharacterControlRecordSystem>()
        .Add<ThirdPersonCharacterControlRollbackSystem>();
}

}  // namespace game
