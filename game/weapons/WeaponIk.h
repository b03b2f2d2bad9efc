// The hand inverse-kinematics targets and hints of a weapon, in the weapon's own space.
#pragma once

#include "engine/ecs/TypeDescription.h"
#include "engine/math/Math.h"

#include <glm/gtc/quaternion.hpp>

namespace game {

// Rotations are kept as authored, not normalised.
struct WeaponIk {
    bm::float3 RightHandTargetPosition{};
    glm::quat RightHandTargetRotation{1.0f, 0.0f, 0.0f, 0.0f};
    bm::float3 RightHandTargetScale{};
    bm::float3 RightHandHintPosition{};
    glm::quat RightHandHintRotation{1.0f, 0.0f, 0.0f, 0.0f};
    bm::float3 RightHandHintScale{};
    bm::float3 LeftHandTargetPosition{};
    glm::quat LeftHandTargetRotation{1.0f, 0.0f, 0.0f, 0.0f};
    bm::float3 LeftHandTargetScale{};
    bm::float3 LeftHandHintPosition{};
    glm::quat LeftHandHintRotation{1.0f, 0.0f, 0.0f, 0.0f};
    bm::float3 LeftHandHintScale{};
};

BM_COMPONENT(WeaponIk,
             BM_FIELD(RightHandTargetPosition, bm::DontReplicate()),
             BM_FIELD(RightHandTargetRotation, bm::DontReplicate()),
             BM_FIELD(RightHandTargetScale, bm::DontReplicate()),
             BM_FIELD(RightHandHintPosition, bm::DontReplicate()),
             BM_FIELD(RightHandHintRotation, bm::DontReplicate()),
             BM_FIELD(RightHandHintScale, bm::DontReplicate()),
             BM_FIELD(LeftHandTargetPosition, bm::DontReplicate()),
             BM_FIELD(LeftHandTargetRotation, bm::DontReplicate()),
             BM_FIELD(LeftHandTargetScale, bm::DontReplicate()),
             BM_FIELD(LeftHandHintPosition, bm::DontReplicate()),
             BM_FIELD(LeftHandHintRotation, bm::DontReplicate()),
             BM_FIELD(LeftHandHintScale, bm::DontReplicate()));

}  // namespace game
