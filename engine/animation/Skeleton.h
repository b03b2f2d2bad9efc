// A joint hierarchy with its bind pose, the sockets other objects attach to and the IK chains
// its rig offers. Joints are ordered parents first, so one pass computes model transforms.
#pragma once

#include "engine/animation/JointPose.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bm {

struct SkeletonJoint {
    std::string Name;
    uint32_t NameHash = 0;
    int32_t Parent = -1;  // index of an earlier joint, or -1 for a root
    JointPose BindPose;
};

// A named attachment point: a joint plus a fixed offset in that joint's space.
struct SkeletonSocket {
    std::string Name;
    int32_t Joint = -1;
    JointPose Offset;
};

// Three joints, each the child of the one before: shoulder (root), elbow (mid), hand (tip).
struct TwoBoneIKChain {
    std::string Name;
    int32_t Root = -1;
    int32_t Mid = -1;
    int32_t Tip = -1;
};

// A joint that turns so that its aim axis (in its own space) points at a target.
struct AimIKJoint {
    std::string Name;
    int32_t Joint = -1;
    float3 Axis{0.0f, 0.0f, 1.0f};
};

class Skeleton {
public:
    // Chains deeper than this are refused; the IK solvers walk chains in fixed buffers.
    static constexpr size_t kMaxDepth = 64;

    // Reads the content form: {"joints": [{"name", "parent", "position", "rotation"}],
    // "sockets": [...], "twoBoneIK": [...], "aimIK": [...]}; rotations are Euler degrees.
    // Throws AnimationContentError when the file is malformed.
    static Skeleton FromJson(const nlohmann::json& json);

    // Joints must be listed parents first; the constructor computes the inverse bind matrices.
    explicit Skeleton(std::vector<SkeletonJoint> joints);

    size_t JointCount() const { return joints_.size(); }
    const SkeletonJoint& Joint(size_t index) const { return joints_[index]; }
    std::span<const SkeletonJoint> Joints() const { return joints_; }
    std::optional<size_t> FindJoint(std::string_view name) const;
    // True when `joint` is `ancestor` or lies below it.
    bool IsInSubtree(size_t joint, size_t ancestor) const;

    std::span<const SkeletonSocket> Sockets() const { return sockets_; }
    std::optional<size_t> FindSocket(std::string_view name) const;
    std::span<const TwoBoneIKChain> TwoBoneIKChains() const { return twoBoneChains_; }
    std::optional<size_t> FindTwoBoneIK(std::string_view name) const;
    std::span<const AimIKJoint> AimIKJoints() const { return aimJoints_; }
    std::optional<size_t> FindAimIK(std::string_view name) const;

    // The pose every clip starts from: joints no clip track drives keep these.
    std::vector<JointPose> BindPose() const;
    // Model-space (skeleton root space) matrices of a local pose; `out` has one per joint.
    void ComputeModelTransforms(std::span<const JointPose> localPose, std::span<float4x4> out) const;
    std::span<const float4x4> InverseBindMatrices() const { return inverseBind_; }

private:
    std::vector<SkeletonJoint> joints_;
    std::vector<SkeletonSocket> sockets_;
    std::vector<TwoBoneIKChain> twoBoneChains_;
    std::vector<AimIKJoint> aimJoints_;
    std::vector<float4x4> inverseBind_;
};

}  // namespace bm
