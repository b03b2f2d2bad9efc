// A bot's difficulty parameters on its player entity, chosen once when the server makes the bot.
// The bot driver reads them; the server only fixes the starting values.
#pragma once

#include "engine/ecs/TypeDescription.h"

#include <cstdint>

namespace game {

struct NavAgentDifficultyComponent {
    int32_t BotDifficulty = 0;  // 0 easy, 1 medium, 2 hard
    float normalMoveSpeed = 0.0f;
    float fireRateDelay = 0.0f;
    float jumpRateDelay = 0.0f;
    float distanceToFire = 0.0f;
    bool canSprint = false;
    float distanceToSprint = 0.0f;
    float sprintMoveSpeed = 0.0f;
    float aimAccuracy = 0.0f;
    float pathPointFollowAccuracy = 0.0f;
};
BM_COMPONENT(NavAgentDifficultyComponent, BM_FIELD(BotDifficulty), BM_FIELD(normalMoveSpeed), BM_FIELD(fireRateDelay),
             BM_FIELD(jumpRateDelay), BM_FIELD(distanceToFire), BM_FIELD(canSprint), BM_FIELD(distanceToSprint),
             BM_FIELD(sprintMoveSpeed), BM_FIELD(aimAccuracy), BM_FIELD(pathPointFollowAccuracy));

}  // namespace game
