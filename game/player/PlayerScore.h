// The score of a character: kill counts, the names of the last kill's victim and killer, and the
// live-leaderboard rank. Lives on the character entity, not the player entity.
#pragma once

#include "engine/core/FixedString.h"
#include "engine/ecs/TypeDescription.h"

#include <cstdint>

namespace game {

struct PlayerScore {
    int32_t Kills = 0;
    int32_t Finishers = 0;
    int32_t GrenadeKills = 0;
    bm::FixedString64Bytes KilledPlayer;
    bm::FixedString64Bytes KilledBy;
    int32_t playerRank = 0;  // 1-based; 0 until the leaderboard has been read
};

BM_COMPONENT(PlayerScore,
             BM_FIELD(Kills),
             BM_FIELD(Finishers),
             BM_FIELD(GrenadeKills),
             BM_FIELD(KilledPlayer),
             BM_FIELD(KilledBy),
             BM_FIELD(playerRank));

}  // namespace game
