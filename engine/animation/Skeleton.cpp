// Skeleton: reading, lookups and model transforms.
#include "engine/animation/Skeleton.h"

#include "engine/animation/AnimationContentError.h"
#include "engine/animation/AnimationHash.h"
#include "engine/animation/AnimationJson.h"

namespace bm {
namespace {

// Returns the first match, so where a list repeats a name the earlier entry wins. Callers spell
// out the element type because it cannot be deduced from a vector through the span parameter.
template <typename T>
std::optional<size_t> FindByName(std::span<const T> items, std::string_view name) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].Name == name) return i;
    }
    return std::nullopt;
}

}  // namespace

// Validates the hierarchy before computing anything from it, since the transform pass relies on
// parents coming first.
Skeleton::Skeleton(std::vector<SkeletonJoint> joints) : joints_(std::move(joints)) {
    for (size_t i = 0; i < joints_.size(); ++i) {
        const int32_t parent = joints_[i].Parent;
        // A parent index below the joint's own rules out cycles, so every walk up the parents
        // ends. Joint 0 can only be a root.
        if (parent >= static_cast<int32_t>(i) || parent < -1) {
            throw AnimationContentError("joint " + joints_[i].Name + ": its parent must be listed before it");
        }
        size_t depth = 0;
        // Counts ancestors, 0 for a root. At most 63 are accepted, so a chain including the joint
        // itself has up to 64 entries and just fits the buffer in ModelSpaceOf.
        for (int32_t j = parent; j >= 0; j = joints_[j].Parent) ++depth;
        if (depth >= kMaxDepth) throw AnimationContentError("joint " + joints_[i].Name + ": hierarchy deeper than 64");
    }
    std::vector<float4x4> model(joints_.size());
    ComputeModelTransforms(BindPose(), model);
    inverseBind_.reserve(model.size());
    // Stored in joint order; each matrix takes a point from model space into its joint's space as
    // it stands in the bind pose.
    for (const float4x4& m : model) inverseBind_.push_back(math::inverse(m));
}

// Joints are read first and handed to the constructor for checking; sockets and IK entries follow
// because they refer to joints by name and need the finished list.
Skeleton Skeleton::FromJson(const nlohmann::json& json) {
    using namespace animjson;
    std::vector<SkeletonJoint> joints;
    std::vector<std::string> names;
    for (const nlohmann::json& j : RequireArray(json, "joints")) {
        SkeletonJoint joint;
        joint.Name = ReadString(Require(j, "name"), "joint name");
        if (joint.Name.empty()) throw AnimationContentError("a joint has an empty name");
        joint.NameHash = AnimationNameHash(joint.Name);
        const auto parent = j.find("parent");
        // An absent or null parent leaves the index at -1 and makes the joint a root; several
        // roots are accepted.
        if (parent != j.end() && !parent->is_null()) {
            const std::string parentName = ReadString(*parent, "parent");
            // Only joints read so far are searched, so a child listed before its parent, or a
            // joint naming itself as parent, fails as an unknown parent.
            const auto found = FindByName<SkeletonJoint>(joints, parentName);
            if (!found) throw AnimationContentError("joint " + joint.Name + ": unknown parent " + parentName);
            joint.Parent = static_cast<int32_t>(*found);
        }
        // Every later reference goes by name, and a second joint of the same name could never be
        // found.
        if (FindByName<SkeletonJoint>(joints, joint.Name)) {
            throw AnimationContentError("joint " + joint.Name + " is listed twice");
        }
        // Missing keys keep zero translation and identity rotation. Scale is not read from the
        // content, so it stays 1 in the bind pose.
        if (j.contains("position")) joint.BindPose.Translation = ReadFloat3(j["position"], joint.Name + " position");
        if (j.contains("rotation")) joint.BindPose.Rotation = ReadEulerDegrees(j["rotation"], joint.Name + " rotation");
        joints.push_back(std::move(joint));
    }
    Skeleton skeleton(std::move(joints));

    const auto jointOf = [&skeleton](const nlohmann::json& object, std::string_view key, std::string_view owner) {
        const std::string name = ReadString(Require(object, key), key);
        const auto index = skeleton.FindJoint(name);
        if (!index) throw AnimationContentError(std::string(owner) + ": unknown joint " + name);
        return static_cast<int32_t>(*index);
    };
    for (const nlohmann::json& s : OptionalArray(json, "sockets")) {
        SkeletonSocket socket;
        socket.Name = ReadString(Require(s, "name"), "socket name");
        socket.Joint = jointOf(s, "joint", socket.Name);
        if (s.contains("position")) socket.Offset.Translation = ReadFloat3(s["position"], socket.Name + " position");
        if (s.contains("rotation")) socket.Offset.Rotation = ReadEulerDegrees(s["rotation"], socket.Name + " rotation");
        skeleton.sockets_.push_back(std::move(socket));
    }
    for (const nlohmann::json& c : OptionalArray(json, "twoBoneIK")) {
        TwoBoneIKChain chain;
        chain.Name = ReadString(Require(c, "name"), "IK name");
        chain.Root = jointOf(c, "root", chain.Name);
        chain.Mid = jointOf(c, "mid", chain.Name);
        chain.Tip = jointOf(c, "tip", chain.Name);
        // Both links must be direct: a chain with an extra joint between elbow and hand is
        // refused.
        if (skeleton.joints_[chain.Mid].Parent != chain.Root || skeleton.joints_[chain.Tip].Parent != chain.Mid) {
            throw AnimationContentError(chain.Name + ": mid must be the child of root and tip the child of mid");
        }
        skeleton.twoBoneChains_.push_back(std::move(chain));
    }
    for (const nlohmann::json& a : OptionalArray(json, "aimIK")) {
        AimIKJoint aim;
        aim.Name = ReadString(Require(a, "name"), "IK name");
        aim.Joint = jointOf(a, "joint", aim.Name);
        if (a.contains("axis")) aim.Axis = ReadFloat3(a["axis"], aim.Name + " axis");
        // Must come before normalizing, which would divide by the length. Lengths below 0.0001
        // count as zero, and an entry without an axis keeps +Z.
        if (math::lengthsq(aim.Axis) < 1e-8f) throw AnimationContentError(aim.Name + ": zero aim axis");
        aim.Axis = math::normalize(aim.Axis);
        skeleton.aimJoints_.push_back(std::move(aim));
    }
    return skeleton;
}

std::optional<size_t> Skeleton::FindJoint(std::string_view name) const {
    return FindByName<SkeletonJoint>(joints_, name);
}

// Walks up from the joint itself, so a joint counts as part of its own subtree; that is how a
// layer mask includes the joints it names.
bool Skeleton::IsInSubtree(size_t joint, size_t ancestor) const {
    for (int32_t j = static_cast<int32_t>(joint); j >= 0; j = joints_[j].Parent) {
        if (static_cast<size_t>(j) == ancestor) return true;
    }
    return false;
}

std::optional<size_t> Skeleton::FindSocket(std::string_view name) const {
    return FindByName<SkeletonSocket>(sockets_, name);
}

std::optional<size_t> Skeleton::FindTwoBoneIK(std::string_view name) const {
    return FindByName<TwoBoneIKChain>(twoBoneChains_, name);
}

std::optional<size_t> Skeleton::FindAimIK(std::string_view name) const {
    return FindByName<AimIKJoint>(aimJoints_, name);
}

std::vector<JointPose> Skeleton::BindPose() const {
    std::vector<JointPose> pose;
    pose.reserve(joints_.size());
    for (const SkeletonJoint& joint : joints_) pose.push_back(joint.BindPose);
    return pose;
}

// Both spans need at least one entry per joint, as sizes are not checked. A parent's matrix is
// already in `out` when its children need it: with no rotation, a root at height 1 and a child
// offset of 0.5 put the child at 1.5.
void Skeleton::ComputeModelTransforms(std::span<const JointPose> localPose, std::span<float4x4> out) const {
    for (size_t i = 0; i < joints_.size(); ++i) {
        const float4x4 local = localPose[i].ToMatrix();
        const int32_t parent = joints_[i].Parent;
        out[i] = parent < 0 ? local : math::mul(out[parent], local);
    }
}

}  // namespace bm
