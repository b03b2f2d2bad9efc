// The orbit camera's input of one update: which character it follows, and this update's look
// and zoom. Written by the variable-step control; never sent.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"
#include "engine/math/Math.h"

namespace game {

struct OrbitCameraControl {
    bm::Entity FollowedCharacterEntity;
    bm::float2 LookDegreesDelta{};  // x yaw, y pitch
    float ZoomDelta = 0.0f;
};

BM_COMPONENT(OrbitCameraControl,
             BM_FIELD(FollowedCharacterEntity, bm::DontReplicate()),
             BM_FIELD(LookDegreesDelta, bm::DontReplicate()),
             BM_FIELD(ZoomDelta, bm::DontReplicate()));

}  // namespace game
