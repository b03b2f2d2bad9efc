// Payload of the spectator camera change (ClientGameSystem::SpectateCameraChangeRequest). Registered
// on both ends so that the RPC collections agree, though spectator cameras switch on the client
// alone and nothing sends it.
#pragma once

#include "engine/ecs/TypeDescription.h"

namespace game {

struct ClientGameSystem_SpectateCameraChangeRequest {};
BM_COMPONENT(ClientGameSystem_SpectateCameraChangeRequest);

}  // namespace game
