// The sky dome's placement for a camera, including the scales that cannot divide.
#include "game/world/client/DomeCameraSync.h"

#include <gtest/gtest.h>

#include <limits>

namespace game {
namespace {

TEST(DomeCameraSyncTest, DomeSitsAtTheCameraDividedByItsScale) {
    const bm::float3 camera{10.0f, 4.0f, -6.0f};
    struct Case {
        float scale;
        bm::float3 expected;
    };
    const Case cases[] = {
        {1.0f, camera},
        {2.0f, {5.0f, 2.0f, -3.0f}},  // half the camera's distance from the origin
        {0.0f, camera},
        {-1.0f, camera},
        {std::numeric_limits<float>::quiet_NaN(), camera},
        {std::numeric_limits<float>::infinity(), camera},
    };
    for (const Case& c : cases) EXPECT_EQ(DomeCameraSync::DomePosition(camera, c.scale), c.expected) << "scale " << c.scale;
}

}  // namespace
}  // namespace game
