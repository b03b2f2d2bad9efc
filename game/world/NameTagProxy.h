// On a remote character's name-tag socket in a client world: whose name the floating tag shows
// and the rank shown beside it ("#" and the number).
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"

#include <cstdint>

namespace game {

struct NameTagProxy {
    bm::Entity PlayerEntity;
    int32_t PlayerRank = 0;
};
BM_COMPONENT(NameTagProxy, BM_FIELD(PlayerEntity), BM_FIELD(PlayerRank));

}  // namespace game
