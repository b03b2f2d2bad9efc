// Marks the spectator camera entity; the main camera follows it while there is no local player.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"

namespace game {

struct SpectatorTag {
    bm::Entity SpectatorPlayerEntity;  // the camera entity itself
};
BM_COMPONENT(SpectatorTag, BM_FIELD(SpectatorPlayerEntity));

}  // namespace game
