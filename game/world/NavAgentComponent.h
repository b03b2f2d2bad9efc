// A bot's navigation state on its player entity. The server sets the starting value when it makes
// the bot and restarts the path search at each spawn; the bot driver owns the rest.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"
#include "engine/math/Math.h"

#include <cstdint>

namespace game {

struct NavAgentComponent {
    bm::Entity targetEntity;
    bm::float3 targetPosition{};
    float nextPathCalculateTime = 0.0f;
    float pathFindInterval = 0.0f;  // seconds
    bool querySet = false;
    float m_LastShotTime = 0.0f;
    float m_LastJumpTime = 0.0f;
    bool justSpawn = false;
    bool canDance = false;
    int32_t danceCount = 0;
};
BM_COMPONENT(NavAgentComponent, BM_FIELD(targetEntity), BM_FIELD(targetPosition), BM_FIELD(nextPathCalculateTime),
             BM_FIELD(pathFindInterval), BM_FIELD(querySet), BM_FIELD(m_LastShotTime), BM_FIELD(m_LastJumpTime),
             BM_FIELD(justSpawn), BM_FIELD(canDance), BM_FIELD(danceCount));

}  // namespace game
