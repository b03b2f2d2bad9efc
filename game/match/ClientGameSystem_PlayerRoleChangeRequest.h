// Payload of a spectator's ask to play now (ClientGameSystem::PlayerRoleChangeRequest); it has no fields.
#pragma once

#include "engine/ecs/TypeDescription.h"

namespace game {

struct ClientGameSystem_PlayerRoleChangeRequest {};
BM_COMPONENT(ClientGameSystem_PlayerRoleChangeRequest);

}  // namespace game
