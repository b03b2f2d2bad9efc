// A capsule per bone from each joint to its child, a head sphere, hands and feet, coloured by part.
#include "game/player/client/CharacterMannequin.h"

#include "engine/animation/Skeleton.h"
#include "engine/render/MeshBuilder.h"
#include "game/player/CharacterLook.h"

#include <cmath>
#include <string>
#include <vector>

namespace game {

namespace {

bool Has(const std::string& name, const char* part) { return name.find(part) != std::string::npos; }

// Which colour and thickness a bone starting at `name` gets.
struct BoneStyle {
    bm::float4 color;
    float radius;
};

BoneStyle StyleOf(const std::string& name, const CharacterLook& look) {
    if (Has(name, "UpperLeg")) return {look.TrouserColor, 0.1f};
    if (Has(name, "LowerLeg")) return {look.TrouserColor, 0.085f};
    if (Has(name, "Foot") || Has(name, "Toes")) return {look.AccentColor, 0.06f};
    if (Has(name, "UpperArm")) return {look.ShirtColor, 0.075f};
    if (Has(name, "LowerArm")) return {look.AccentColor, 0.065f};
    if (Has(name, "Hand")) return {look.SkinColor, 0.05f};
    if (Has(name, "Shoulder")) return {look.ShirtColor, 0.08f};
    if (Has(name, "Neck")) return {look.SkinColor, 0.06f};
    if (Has(name, "Hips")) return {look.TrouserColor, 0.17f};
    return {look.ShirtColor, 0.19f};  // spine and chest
}

bm::quaternion AlongY(const bm::float3& direction) {
    // The rotation taking +Y onto `direction` (capsules are built along Y).
    const bm::float3 up(0.0f, 1.0f, 0.0f);
    const bm::float3 axis = bm::math::cross(up, direction);
    const float s = bm::math::length(axis);
    const float c = bm::math::dot(up, direction);
    if (s < 1e-6f) return c > 0.0f ? bm::quaternion::identity() : bm::quaternion::RotateX(bm::math::PI);
    return bm::quaternion::AxisAngle(axis / s, std::atan2(s, c));
}

}  // namespace

bm::MeshData CharacterMannequin::Build(const bm::Skeleton& skeleton, const CharacterLook& look) {
    std::vector<bm::float4x4> model(skeleton.JointCount());
    const std::vector<bm::JointPose> bind = skeleton.BindPose();
    skeleton.ComputeModelTransforms(bind, model);
    const auto positionOf = [&](size_t joint) { return bm::float3(model[joint][3]); };

    // Low-poly: a crowd of them stays cheap under software GL.
    constexpr int segments = 8, rings = 4;
    bm::MeshBuilder builder;
    for (size_t joint = 0; joint < skeleton.JointCount(); ++joint) {
        const bm::SkeletonJoint& child = skeleton.Joint(joint);
        if (child.Parent < 0) continue;
        const size_t parent = static_cast<size_t>(child.Parent);
        const std::string& parentName = skeleton.Joint(parent).Name;
        const bm::float3 from = positionOf(parent), to = positionOf(joint);
        const float length = bm::math::length(to - from);
        if (length < 1e-3f) continue;
        const BoneStyle style = StyleOf(parentName, look);
        // Bones of the torso overlap their neighbours so the body reads as one piece.
        const float height = length + 2.0f * style.radius;
        builder.Capsule(style.radius, height,
                        {(from + to) * 0.5f, AlongY((to - from) / length), style.color, static_cast<uint8_t>(parent)},
                        segments, rings);
    }
    for (size_t joint = 0; joint < skeleton.JointCount(); ++joint) {
        const std::string& name = skeleton.Joint(joint).Name;
        if (name == "Head") {
            builder.Sphere(0.13f, {positionOf(joint) + bm::float3(0.0f, 0.1f, 0.0f), bm::quaternion::identity(), look.SkinColor,
                                   static_cast<uint8_t>(joint)},
                           segments, rings);
            // A visor shows which way the character faces.
            builder.Box({0.18f, 0.05f, 0.06f}, {positionOf(joint) + bm::float3(0.0f, 0.13f, 0.11f), bm::quaternion::identity(),
                                                 look.AccentColor, static_cast<uint8_t>(joint)});
        } else if (Has(name, "Hand") || Has(name, "Toes")) {
            builder.Sphere(Has(name, "Hand") ? 0.055f : 0.06f,
                           {positionOf(joint), bm::quaternion::identity(), Has(name, "Hand") ? look.SkinColor : look.AccentColor,
                            static_cast<uint8_t>(joint)},
                           segments, rings);
        }
    }
    return builder.Build();
}

}  // namespace game
