// The hand inverse-kinematics targets and hints of a weapon, in the weapon's own space.
#pragma once

#include "engine/ecs/TypeDescription.h"
#include "engine/math/Math.h"

#include <glm/gtc/quaternion.hpp>

namespace game {

// Rotations are kept as authored, not normalised.
struct WeaponIk {
    // The editor-side record: positions and scales as editor vectors, rotations as four floats.
    struct Authoring {
        // These values belong to the record only. They reach a weapon through the converting
        // constructor below, so changing one here has no effect on a WeaponIk that is
        // default-constructed.
        bm::float3 RightHandTargetPosition{0.025f, 0.0f, -0.091f};
        bm::float4 RightHandTargetRotation{14.649f, -77.399f, -83.679f, 0.6298653f};  // x, y, z, w
        // The single float fills all three axes.
        bm::float3 RightHandTargetScale{0.1f};
        bm::float3 RightHandHintPosition{0.152f, -0.207f, -0.224f};
        // Becomes the zero quaternion in ToQuat, not the identity that a default-constructed
        // WeaponIk holds in the same field.
        bm::float4 RightHandHintRotation{0.0f};
        bm::float3 RightHandHintScale{0.1f};
        bm::float3 LeftHandTargetPosition{-0.099f, 0.06f, 0.264f};
        bm::float4 LeftHandTargetRotation{-100.03f, -110.7f, 24.625f, 0.0f};
        bm::float3 LeftHandTargetScale{0.1f};
        bm::float3 LeftHandHintPosition{-0.436f, -0.197f, 0.014f};
        bm::float4 LeftHandHintRotation{0.0f};
        bm::float3 LeftHandHintScale{0.1f};

        // Empty braces keep the member initialisers above, so the defaults live in one place.
        static Authoring GetDefault() { return Authoring{}; }
    };

    // Gives zero positions and scales with identity rotations, which differs from converting
    // GetDefault(): RightHandTargetPosition.x is 0 here and 0.025 there.
    WeaponIk() = default;
    // Positions and scales are copied as they are, while the four rotations go through ToQuat for
    // the change of component order: a record's (0, 0, 0, 1) becomes glm::quat(1, 0, 0, 0), the
    // identity. A field added to the record needs its own line here, or the component silently
    // keeps its default.
    explicit WeaponIk(const Authoring& a)
        : RightHandTargetPosition(a.RightHandTargetPosition),
          RightHandTargetRotation(ToQuat(a.RightHandTargetRotation)),
          RightHandTargetScale(a.RightHandTargetScale),
          RightHandHintPosition(a.RightHandHintPosition),
          RightHandHintRotation(ToQuat(a.RightHandHintRotation)),
          RightHandHintScale(a.RightHandHintScale),
          LeftHandTargetPosition(a.LeftHandTargetPosition),
          LeftHandTargetRotation(ToQuat(a.LeftHandTargetRotation)),
          LeftHandTargetScale(a.LeftHandTargetScale),
          LeftHandHintPosition(a.LeftHandHintPosition),
          LeftHandHintRotation(ToQuat(a.LeftHandHintRotation)),
          LeftHandHintScale(a.LeftHandHintScale) {}

    bm::float3 RightHandTargetPosition{};
    // Written w first, so this is the identity; the same rotation in the record's order would be
    // 0, 0, 0, 1.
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

private:
    // glm takes w first; the four floats are x, y, z, w.
    static glm::quat ToQuat(const bm::float4& v) { return glm::quat(v.w, v.x, v.y, v.z); }
};

// No field is replicated, so each world keeps the values it was given locally and a change on the
// server does not reach clients through this component.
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
