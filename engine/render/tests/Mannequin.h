// A skinned mannequin made of primitives, for the renderer's tests and benchmark: six rigid
// parts (body, head, arms, legs), each on its own joint, and poses as joint matrices.
#pragma once

#include "engine/render/MeshBuilder.h"

#include <array>
#include <cmath>

namespace bm::testing {

enum MannequinJoint : uint8_t { Body, Head, LeftArm, RightArm, LeftLeg, RightLeg, JointCount };

inline const float4 ShirtColor{0.15f, 0.35f, 0.9f, 1.0f};
inline const float4 SkinColor{0.95f, 0.75f, 0.6f, 1.0f};
inline const float4 SleeveColor{1.0f, 0.5f, 0.0f, 1.0f};
inline const float4 TrouserColor{0.2f, 0.2f, 0.22f, 1.0f};

// Where each joint turns, in the mannequin's space (feet at y = 0, facing +Z).
inline float3 MannequinPivot(MannequinJoint joint) {
    switch (joint) {
        case LeftArm: return {-0.32f, 1.45f, 0.0f};
        case RightArm: return {0.32f, 1.45f, 0.0f};
        case LeftLeg: return {-0.12f, 0.85f, 0.0f};
        case RightLeg: return {0.12f, 0.85f, 0.0f};
        case Head: return {0.0f, 1.5f, 0.0f};
        default: return {0.0f, 0.9f, 0.0f};
    }
}

// Low-poly like the game's looks: 12 segments around, 8 rings from pole to pole.
inline MeshData BuildMannequin() {
    constexpr int segments = 12, rings = 8;
    MeshBuilder b;
    b.Capsule(0.22f, 0.75f, {{0.0f, 1.15f, 0.0f}, quaternion::identity(), ShirtColor, Body}, segments, rings);
    b.Sphere(0.14f, {{0.0f, 1.67f, 0.0f}, quaternion::identity(), SkinColor, Head}, segments, rings);
    b.Capsule(0.07f, 0.62f, {{-0.32f, 1.17f, 0.0f}, quaternion::identity(), SleeveColor, LeftArm}, segments, rings);
    b.Capsule(0.07f, 0.62f, {{0.32f, 1.17f, 0.0f}, quaternion::identity(), SleeveColor, RightArm}, segments, rings);
    b.Capsule(0.09f, 0.85f, {{-0.12f, 0.43f, 0.0f}, quaternion::identity(), TrouserColor, LeftLeg}, segments, rings);
    b.Capsule(0.09f, 0.85f, {{0.12f, 0.43f, 0.0f}, quaternion::identity(), TrouserColor, RightLeg}, segments, rings);
    return b.Build();
}

// A joint turned by `rotation` about its pivot.
inline float4x4 TurnAbout(MannequinJoint joint, const quaternion& rotation) {
    const float3 pivot = MannequinPivot(joint);
    return math::TRS(pivot, rotation, float3(1.0f)) * math::TRS(-pivot, quaternion::identity(), float3(1.0f));
}

// A walk cycle at `phase` radians: arms and legs swing in opposition.
inline std::array<float4x4, JointCount> WalkPose(float phase) {
    const float swing = 0.6f * std::sin(phase);
    std::array<float4x4, JointCount> pose;
    pose[Body] = float4x4(1.0f);
    pose[Head] = TurnAbout(Head, quaternion::RotateY(0.3f * std::sin(phase * 0.5f)));
    pose[LeftArm] = TurnAbout(LeftArm, quaternion::RotateX(swing));
    pose[RightArm] = TurnAbout(RightArm, quaternion::RotateX(-swing));
    pose[LeftLeg] = TurnAbout(LeftLeg, quaternion::RotateX(-swing));
    pose[RightLeg] = TurnAbout(RightLeg, quaternion::RotateX(swing));
    return pose;
}

}  // namespace bm::testing
