// The player entity's own component: who the player is, which look they chose, and the
// character and camera they drive. Stands for the connection, not for the character.
#pragma once

#include "engine/core/FixedString.h"
#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"

#include <cstdint>

namespace game {

struct ThirdPersonPlayer {
    bm::FixedString64Bytes PlayerName;
    bm::FixedString64Bytes PlayerId;
    int32_t PlayerVisualIndex = 0;
    bm::Entity ControlledCharacter;
    bm::Entity ControlledCamera;
    bool IsAutoMoving = false;  // local test switch: constant forward move instead of the stick
};

BM_COMPONENT(ThirdPersonPlayer,
             BM_FIELD(PlayerName),
             BM_FIELD(PlayerId),
             BM_FIELD(PlayerVisualIndex),
             BM_FIELD(ControlledCharacter),
             BM_FIELD(ControlledCamera),
             BM_FIELD(IsAutoMoving, bm::DontReplicate()));

}  // namespace game
