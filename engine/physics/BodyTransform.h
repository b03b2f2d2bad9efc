// A rigid pose without scale: where a body or a cast shape sits in the world.
#pragma once

#include "engine/math/Math.h"

#include <glm/gtc/quaternion.hpp>

namespace bm {

struct BodyTransform {
    glm::quat Rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float3 Position{0.0f};

    static BodyTransform Identity() { return {}; }
    float3 TransformPoint(const float3& p) const { return Position + Rotation * p; }
    float3 InverseTransformPoint(const float3& p) const { return glm::inverse(Rotation) * (p - Position); }
    float3 TransformDirection(const float3& d) const { return Rotation * d; }
    float3 InverseTransformDirection(const float3& d) const { return glm::inverse(Rotation) * d; }
    BodyTransform operator*(const BodyTransform& local) const {
        return {Rotation * local.Rotation, TransformPoint(local.Position)};
    }
};

}  // namespace bm
