// Axis-aligned bounding box in some space (a mesh's local space, or world space after Transformed).
#pragma once

#include "engine/math/Math.h"

#include <array>

namespace bm {

struct Aabb {
    float3 Min{0.0f};
    float3 Max{0.0f};

    float3 Center() const { return (Min + Max) * 0.5f; }
    float3 Extents() const { return (Max - Min) * 0.5f; }

    // The eight corners; bit 0 of the index picks x, bit 1 y, bit 2 z (0 = Min, 1 = Max).
    std::array<float3, 8> Corners() const {
        std::array<float3, 8> corners{};
        for (size_t i = 0; i < 8; ++i) {
            corners[i] = float3((i & 1) ? Max.x : Min.x, (i & 2) ? Max.y : Min.y, (i & 4) ? Max.z : Min.z);
        }
        return corners;
    }

    void Encapsulate(const float3& point) {
        Min = glm::min(Min, point);
        Max = glm::max(Max, point);
    }

    // The box around this box after an affine transform (scale, rotation, translation, shear).
    Aabb Transformed(const float4x4& m) const {
        const float3 center = math::transform(m, Center());
        const float3 e = Extents();
        // Each world axis extent is the sum of the absolute contributions of the local axes.
        const float3 extents = glm::abs(float3(m[0])) * e.x + glm::abs(float3(m[1])) * e.y + glm::abs(float3(m[2])) * e.z;
        return Aabb{center - extents, center + extents};
    }
};

}  // namespace bm
