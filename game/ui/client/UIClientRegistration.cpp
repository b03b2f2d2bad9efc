// The HUD's entity-world bridges.
#include "game/ui/client/UIClientRegistration.h"

#include "engine/ecs/SystemBase.h"
#include "game/ui/client/GrenadeCooldownUISystem.h"

namespace game {

void RegisterUIClientSystems(bm::SystemRegistry& registry) { registry.Add<GrenadeCooldownUISystem>(); }

}  // namespace game
