// The client program's presentation systems, one registration per subsystem with presentation.
#include "game/startup/client/ClientProgramRegistration.h"

#include "game/match/client/MatchClientRegistration.h"

namespace game {

void RegisterClientProgramSystems(bm::SystemRegistry& registry) { RegisterMatchClientSystems(registry); }

}  // namespace game
