// The client program's presentation systems, bakers and behaviours, one registration per subsystem.
#include "game/startup/client/ClientProgramRegistration.h"

#include "engine/scene/BehaviourRegistry.h"
#include "engine/ui/UIImage.h"
#include "game/match/client/MatchClientRegistration.h"
#include "game/player/client/MainGameObjectCamera.h"
#include "game/player/client/PlayerClientRegistration.h"
#include "game/ui/client/UIClientRegistration.h"
#include "game/weapons/client/WeaponVisualsRegistration.h"
#include "game/weapons/client/WeaponsClientRegistration.h"
#include "game/world/client/WorldClientRegistration.h"

namespace game {

// Gathers the client program's registrations by handing the caller's registry to each subsystem in
// turn, so a new system is added in its subsystem's function and only a new subsystem needs a line
// here. Behaviours go through a second function with its own registry.
void RegisterClientProgramSystems(bm::SystemRegistry& registry) {
    RegisterPlayerClientSystems(registry);
    RegisterWeaponsClientSystems(registry);
    RegisterWorldClientSystems(registry);
    RegisterMatchClientSystems(registry);
    RegisterUIClientSystems(registry);
    RegisterWeaponVisualSystems(registry);
}

void RegisterClientProgramContent(bm::BakerRegistry& /*bakers*/, bm::BehaviourRegistry& behaviours) {
    behaviours.Register<MainGameObjectCamera>("MainGameObjectCamera");
    // UIImage is an engine type, yet its name is registered here beside the game's own.
    behaviours.Register<bm::UIImage>("UIImage");
    RegisterWorldClientBehaviours(behaviours);
}

}  // namespace game
