// Shared helpers of the animation tests: the fixture content folder and vector comparisons.
#pragma once

#include "engine/animation/AnimationLibrary.h"
#include "engine/math/Math.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace bm::testing {

inline std::filesystem::path AnimationFixtureRoot() {
    return std::filesystem::path(BM_SOURCE_DIR) / "engine/animation/tests/fixtures";
}

inline std::filesystem::path ProjectContentRoot() {
    return std::filesystem::path(BM_SOURCE_DIR) / "content";
}

inline void ExpectNear3(const float3& actual, const float3& expected, float tol = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

}  // namespace bm::testing
