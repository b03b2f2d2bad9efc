// The debug picture: a navigation mesh with a bot path over it comes out as a PNG of the
// requested size, with the mesh, the obstacle hole and the path visible.
#include "NavTestFixtures.h"

#include "engine/nav/NavDebugImage.h"
#include "engine/nav/NavQuery.h"

#include <gtest/gtest.h>

#include <stb_image.h>

#include <filesystem>
#include <limits>

namespace bm {
namespace {

TEST(NavDebugImage, WritesTheMeshAndPathsTopDown) {
    const auto mesh = testing::BuildNavFixture("plane_with_box");
    ASSERT_TRUE(mesh);
    NavQuery query(*mesh, 500);
    const NavPathResult path = query.FindPath({-10.0f, 0.0f, 0.5f}, {10.0f, 0.0f, -0.5f});
    ASSERT_EQ(path.outcome, NavPathOutcome::Complete);
    NavDebugPath drawn;
    for (const NavCorner& c : path.corners) drawn.points.push_back(c.position);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    NavDebugPath junk{{{nan, 0.0f, 0.0f}, {0.0f, nan, 1.0f}}, 0xFFFFFF};  // skipped, not drawn
    const NavDebugPath paths[] = {drawn, junk};

    const std::string file = std::string(BM_BINARY_DIR) + "/nav_plane_with_box.png";
    NavDebugImageOptions options;
    options.maxPixels = 512;
    ASSERT_TRUE(NavDebugImage::WritePng(file, *mesh, paths, options));

    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load(file.c_str(), &width, &height, &channels, 3);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(std::max(width, height), 512);
    // Mesh bounds are 30 m plus 2 m margins: 34 m over 512 px. World (x, z) to a pixel:
    const auto at = [&](float x, float z) {
        const float scale = 512.0f / 34.0f;
        const int px = static_cast<int>((x + 17.0f) * scale), py = static_cast<int>(static_cast<float>(height) - (z + 17.0f) * scale);
        const unsigned char* p = pixels + (py * width + px) * 3;
        return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    };
    const uint32_t background = 0x282C34;
    EXPECT_EQ(at(0.0f, 0.0f), 0x5A4A4Au);        // the unreachable ground inside the block
    EXPECT_EQ(at(0.0f, 3.0f), background);       // the block's wall, widened by the radius
    EXPECT_NE(at(-10.0f, 10.0f), background);    // mesh
    EXPECT_EQ(at(-16.5f, -16.5f), background);   // margin
    stbi_image_free(pixels);
}

}  // namespace
}  // namespace bm
